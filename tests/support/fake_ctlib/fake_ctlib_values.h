#pragma once
// The values side of the fake Open Client libraries: the column types a
// fixture names and how each is described, and the conversion of a scripted
// value (fixture text) into the bytes of the datatype it is bound as, and of
// those bytes back into a date (cs_dt_crack). Plain C++ over ct_api.h's
// types.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "dbaccess/sybase/ct_api.h"
#include "tests/support/fake_fixture/fake_fixture.h"

namespace fake_ctlib {

// A described column.
struct SColumnDef {
    std::string name;
    ct::CS_INT datatype = 0;
    ct::CS_INT usertype = 0;
    ct::CS_INT maxlength = 0;
    ct::CS_INT precision = 0;
    ct::CS_INT scale = 0;
    ct::CS_INT status = 0;
    bool padded = false; // fixed-length text: the server pads values with blanks
    bool binary = false; // values are "0x" and hex digits
};

// The fixture's column types ("int", "varchar", "unsigned int" written
// without its blank ...), for the shared parser.
std::span<const fake_fixture::SColumnType> FixtureTypes();

// The described column of a parsed fixture column. The SQL Anywhere flavour
// (a fixture whose dbms-name names SQL Anywhere or IQ) describes its
// unsigned and big integers and its long texts with that server's user
// types.
SColumnDef DescribeColumn(const fake_fixture::SColumn& column, bool anywhere);

// The bytes of a value bound as `datatype` with `format` (CS_FMT_* bits):
// what ct_fetch copies into the buffer. False with the reason in `error`
// when the value has no such form.
bool ConvertValue(const SColumnDef& column, const std::string& text, ct::CS_INT datatype, ct::CS_INT format,
                  std::string& bytes, std::string& error);

// The length of a value of a fixed-length datatype; 0 for texts, binary
// values and any type of variable length.
std::size_t FixedLengthOf(ct::CS_INT datatype);

// True when a column of the datatype can be bound as `bound` by a client of
// `version`: the unsigned and big integers came with 15.0.
bool VersionKnowsType(ct::CS_INT version, ct::CS_INT bound);

// cs_dt_crack: a DATETIME, DATETIME4, DATE, TIME, BIGDATETIME or BIGTIME
// value taken apart. False for any other datatype.
bool CrackDate(ct::CS_INT datatype, const void* value, ct::CS_DATEREC& record);

// UTF-8 into UTF-16 (unpaired or broken sequences become U+FFFD).
std::u16string Utf16Of(const std::string& text);

} // namespace fake_ctlib
