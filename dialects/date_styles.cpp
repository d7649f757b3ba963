/*
 * Holds the date style table and a lookup whose index stays inside it for any int. A style number
 * is used directly as the row index, so the rows must stay in StyleId order and a new style
 * belongs just before the empty row, with DATE_STYLE_COUNT raised. The empty row has StyleId 0
 * like the first one: tell it by its date format 0.
 */
#include "dialects/date_styles.h"

// clang-format off
const SDateStyle DATE_STYLE_TABLE[DATE_STYLE_COUNT + 1] = {
//   id  date time  display pattern                   first mask pair               second mask pair
    { 0,  3,  4, u"mm/dd/yyyy hh:mm:ss AM/PM",  u"MM/DD/YYYY",  u"HH:MI:SS AM", u"MM/DD/YYYY",  u"HH:MI:SS AM"},
    { 1, 21,  4, u"yyyy-mm-dd hh:mm:ss AM/PM",  u"YYYY-MM-DD",  u"HH:MI:SS AM", u"YYYY-MM-DD",  u"HH:MI:SS AM"},
    { 2,  7,  2, u"dd/mm/yyyy hh:mm:ss",        u"DD/MM/YYYY",  u"HH24:MI:SS",  u"DD/MM/YYYY",  u"HH24:MI:SS"},
    { 3, 21,  2, u"yyyy-mm-dd hh:mm:ss",        u"YYYY-MM-DD",  u"HH24:MI:SS",  u"YYYY-MM-DD",  u"HH24:MI:SS"},
    { 4,  8,  6, u"dd.mm.yyyy hh.mm.ss",        u"DD.MM.YYYY",  u"HH24.MI.SS",  u"DD.MM.YYYY",  u"HH24.MI.SS"},
    { 5, 16,  2, u"dd-mm-yyyy hh:mm:ss",        u"DD-MM-YYYY",  u"HH24:MI:SS",  u"DD-MM-YYYY",  u"HH24:MI:SS"},
    { 6,  5,  4, u"mmm/dd/yyyy hh:mm:ss AM/PM", u"MON/DD/YYYY", u"HH:MI:SS AM", u"MMM/DD/YYYY", u"HH:MI:SS AM"},
    { 7, 22,  4, u"yyyy-mmm-dd hh:mm:ss AM/PM", u"YYYY-MON-DD", u"HH:MI:SS AM", u"YYYY-MMM-DD", u"HH:MI:SS AM"},
    { 8, 10,  2, u"dd/mmm/yyyy hh:mm:ss",       u"DD/MON/YYYY", u"HH24:MI:SS",  u"DD/MMM/YYYY", u"HH24:MI:SS"},
    { 9, 22,  2, u"yyyy-mmm-dd hh:mm:ss",       u"YYYY-MON-DD", u"HH24:MI:SS",  u"YYYY-MMM-DD", u"HH24:MI:SS"},
    {10, 19,  6, u"dd.mmm.yyyy hh.mm.ss",       u"DD.MON.YYYY", u"HH24.MI.SS",  u"DD.MMM.YYYY", u"HH24.MI.SS"},
    {11, 18,  2, u"dd-mmm-yyyy hh:mm:ss",       u"DD-MON-YYYY", u"HH24:MI:SS",  u"DD-MMM-YYYY", u"HH24:MI:SS"},
    {12, 20,  2, u"yyyymmdd hh:mm:ss",          u"YYYYMMDD",    u"HH24:MI:SS",  u"YYYYMMDD",    u"HH24:MI:SS"},
    { 0,  0,  0, u"",                           u"",            u"",            u"",            u""},
};
// clang-format on

const SDateStyle& GetDateStyle(int style) {
    // Needed before the upper bound test, which a negative index would pass; -1 gives row 3.
    if (style < 0) {
        return DATE_STYLE_TABLE[DATE_STYLE_DEFAULT];
    }
    // Style 12 is the last real row; 13 and 500 both end at index 13, the empty row.
    return DATE_STYLE_TABLE[style < DATE_STYLE_COUNT ? style : DATE_STYLE_COUNT];
}
