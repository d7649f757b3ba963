#pragma once
// The fixture of the scripted fake server driver (README.md in this folder):
// the shared parser (tests/support/fake_fixture/) with the SQL Server
// family's column types and settings.

#include <string>
#include <string_view>

#include "tests/support/fake_fixture/fake_fixture.h"

namespace fake_server {

using fake_fixture::FindEntry;
using fake_fixture::NormaliseStatement;
using fake_fixture::SColumn;
using fake_fixture::SDiagnostic;
using fake_fixture::SEntry;
using fake_fixture::SFixture;
using fake_fixture::SOutcome;
using fake_fixture::SValue;

// Parses a whole fixture with the family's types; the settings it leaves
// out keep the family's defaults. False with "line N: what was expected" in
// `error` on the first fault.
bool ParseFixture(std::string_view text, SFixture& fixture, std::string& error);

} // namespace fake_server
