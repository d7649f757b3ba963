/*
 * Defines the object-type table with its lookups, and the setters that keep the texts of objects
 * and foreign keys in a shared string pool. The lookups return references into the constant table
 * and fall back to row 0, so callers need no null test but must recognise "UNKNOWN" themselves.
 * The setters pass their texts through InternObjectText, so the records hold pool pointers and do
 * not depend on the caller's buffers. A single transfer record, built on first use, carries
 * objects between windows until Reset empties it.
 */
#include "dbaccess/db_object.h"

#include "foundation/shared_string_pool.h"

// The letter names the type in the object list's type column; 0 for none.
// clang-format off
//         index  mask              name             plural caption       image letter list op scriptable
const SObjectTypeInfo OBJECT_TYPE_TABLE[kObjectTypeCount] = {
    /*  0 */ {0,                u"UNKNOWN",      u"Unknown",           0,  0,    0,  0},
    /*  1 */ {OBJ_SYSTEM,       u"System",       u"System Objects",    0,  u'O', 14, 0},
    /*  2 */ {OBJ_TABLE,        u"TABLE",        u"Tables",            1,  u'T', 4,  1},
    /*  3 */ {OBJ_VIEW,         u"VIEW",         u"Views",             2,  u'V', 7,  1},
    /*  4 */ {OBJ_PACKAGE,      u"PACKAGE",      u"Packages",          13, u'K', 23, 1},
    /*  5 */ {OBJ_PACKAGE_BODY, u"PACKAGE BODY", u"Package Bodies",    14, u'K', 24, 1},
    /*  6 */ {OBJ_PROCEDURE,    u"PROCEDURE",    u"Procedures",        10, u'P', 5,  1},
    /*  7 */ {OBJ_FUNCTION,     u"FUNCTION",     u"Functions",         11, u'F', 17, 1},
    /*  8 */ {OBJ_MACRO,        u"MACRO",        u"Macros",            13, 0,    25, 1},
    /*  9 */ {OBJ_TRIGGER,      u"TRIGGER",      u"Triggers",          12, u'R', 6,  1},
    /* 10 */ {OBJ_SEQUENCE,     u"SEQUENCE",     u"Sequences",         7,  u'S', 19, 1},
    /* 11 */ {OBJ_KEY,          u"KEY",          u"Keys",              3,  0,    16, 0},
    /* 12 */ {OBJ_FOREIGN_KEY,  u"FOREIGN KEY",  u"Foreign Keys",      4,  0,    26, 0},
    /* 13 */ {OBJ_INDEX,        u"INDEX",        u"Indexes",           5,  0,    15, 0},
    /* 14 */ {OBJ_CHECK,        u"CHECK",        u"Check Constraints", 6,  0,    18, 0},
    /* 15 */ {OBJ_RULE,         u"RULE",         u"Rules",             8,  0,    11, 0},
    /* 16 */ {OBJ_DEFAULT,      u"DEFAULT",      u"Defaults",          9,  u'D', 12, 1},
    /* 17 */ {OBJ_SYNONYM,      u"SYNONYM",      u"Synonyms",          15, u'N', 20, 0},
    /* 18 */ {OBJ_ALIAS,        u"ALIAS",        u"Aliases",           15, u'A', 21, 0},
    /* 19 */ {OBJ_TYPE,         u"TYPE",         u"Types",             16, 0,    22, 0},
    /* 20 */ {OBJ_TYPE_BODY,    u"TYPE BODY",    u"Type Bodies",       16, 0,    22, 0},
    /* 21 */ {OBJ_USER,         u"USER",         u"Users",             17, 0,    9,  0},
    /* 22 */ {OBJ_SCHEMA,       u"SCHEMA",       u"Schemas",           18, 0,    0,  0},
};
// clang-format on

const SObjectTypeInfo& FindObjectTypeInfo(OBJECT_TYPE mask) {
    // The system bit must be stripped first: 0x80000002, a system table, matches no row, while
    // GetObjectType() reduces it to 0x2 and finds TABLE.
    for (const SObjectTypeInfo& info : OBJECT_TYPE_TABLE) {
        if (info.mask == mask) {
            return info;
        }
    }
    return OBJECT_TYPE_TABLE[0];
}

const SObjectTypeInfo& FindObjectTypeIndex(int operation_id, int& index) {
    for (int row_idx = 0; row_idx < kObjectTypeCount; ++row_idx) {
        // The first match wins, so row order matters. Operation 22 belongs to both TYPE and TYPE
        // BODY and gives index 19; operation 0 stops at row 0 and never reaches SCHEMA, row 22.
        if (OBJECT_TYPE_TABLE[row_idx].listOperation == operation_id) {
            index = row_idx;
            return OBJECT_TYPE_TABLE[row_idx];
        }
    }
    // One past the last row marks a miss, which the returned row alone cannot tell from a real
    // match on row 0.
    index = kObjectTypeCount;
    return OBJECT_TYPE_TABLE[0];
}

const SObjectTypeInfo& FindObjectTypeByOperation(int operation_id) {
    int index = 0;
    return FindObjectTypeIndex(operation_id, index);
}

const SObjectTypeInfo& GetObjectTypeInfo(int index) {
    // Index 23, the miss value of FindObjectTypeIndex, also lands here and gives row 0, so a miss
    // can be passed on unchecked.
    if (index < 0 || index >= kObjectTypeCount) {
        return OBJECT_TYPE_TABLE[0];
    }
    return OBJECT_TYPE_TABLE[index];
}

int GetObjectTypeCount() {
    return kObjectTypeCount;
}

namespace {

const char16_t* InternObjectText(const char16_t* text) {
    return ObjectStringPool().Intern(text);
}

} // namespace

// The fields have no initialisers of their own and the constructor relies on this method alone, so
// a field added to the struct needs its starting value here.
void SDbObject::Init() {
    const char16_t* empty = ObjectStringPool().GetEmpty();
    owner = empty;
    name = empty;
    parent = empty;
    schema = empty;
    signature = empty;
    type = 0;
    flags = 0;
    id = 0;
    created = 0;
    altered = 0;
    number = -1.0;
}

void SDbObject::Set(const char16_t* schema_text, const char16_t* owner_text, const char16_t* name_text,
                    const char16_t* parent_text, std::uint32_t type_word, std::int32_t flags_word) {
    // Stored before the owner, which reuses this pointer when the caller passes the same address
    // for both. The test compares addresses, not characters: equal texts in two buffers just cost
    // a second lookup.
    schema = InternObjectText(schema_text);
    // Most servers' objects have their schema as owner: one lookup serves both.
    owner = owner_text == schema_text ? schema : InternObjectText(owner_text);
    name = InternObjectText(name_text);
    parent = InternObjectText(parent_text);
    type = type_word;
    flags = flags_word;
}

void SDbObject::SetName(const char16_t* text) {
    name = InternObjectText(text);
}

void SDbObject::SetParent(const char16_t* text) {
    parent = InternObjectText(text);
}

void SDbObject::SetSignature(const char16_t* text) {
    signature = InternObjectText(text);
}

void SDbObject::SetOwnerAndSchema(const char16_t* text) {
    owner = InternObjectText(text);
    schema = owner;
}

void SForeignKey::SetColumns(const char16_t* text) {
    columns = InternObjectText(text);
}

void SForeignKey::SetReferencedColumns(const char16_t* text) {
    referencedColumns = InternObjectText(text);
}

SForeignKey& AddForeignKey(KArray<SForeignKey>& list, const char16_t* key_name, const SDbObject* first,
                           const SDbObject* second) {
    const char16_t* empty = ObjectStringPool().GetEmpty();
    // The values follow the declaration order of SForeignKey. Swapping fields of the same type
    // there would still compile but put the tables or texts in the wrong place. The two objects
    // are kept by pointer, not copied.
    const SForeignKey key{InternObjectText(key_name), first, second, empty, empty};
    // Add runs first and yields the new index, so the reference is taken after the array has
    // grown.
    return list[list.Add(key)];
}

// The handler, window and view are only forgotten, not closed or deleted.
void SObjectTransfer::Reset() {
    objects.clear();
    handler = nullptr;
    window = nullptr;
    object.Init();
    number = 0;
    text.Empty();
    view = nullptr;
}

SObjectTransfer& GetObjectTransfer() {
    // Static storage is zeroed before construction, so `window`, which has no initialiser, also
    // starts as null; a local record would get that only from Reset.
    static SObjectTransfer transfer;
    return transfer;
}
