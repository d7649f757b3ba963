#pragma once
// Helpers of the spreadsheet tests: the built-in workbook's text, the two
// script objects an SQL form offers (obj.name and db.istype), a recorder of
// the table's view events, and cell texts as UTF-8 for readable failures.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "forms/compiler/script_object.h"
#include "forms/sheet/spreadsheet.h"
#include "foundation/string_functions.h"
#include "platform/core/resources.h"
#include "platform/core/text_case.h"
#include "platform/core/text_convert.h"
#include "resources/resource_ids.h"

namespace sheet_test {

inline std::u16string BuiltInWorkbook() {
    const HRSRC resource = FindResource(kResourceTypeBinary, IDR_SQLFORM_ADD_COLUMN);
    return resource == nullptr ? std::u16string() : Utf8ToUtf16(LoadResourceText(resource));
}

inline std::string Utf8(const char16_t* text) {
    return text == nullptr ? std::string("(null)") : Utf16ToUtf8(std::u16string_view(text));
}

inline std::string Utf8(const CString& text) {
    return Utf16ToUtf8(text.View());
}

// The displayed text of a cell of the current sheet.
inline std::string CellText(KTable& table, int row, int column) {
    SCellFormat format;
    return Utf8(table.GetCellText(row, column, format));
}

// The form's host: "obj.name" is the object's name, "db.istype" answers
// whether the connection's server is of the named kind.
class KFormHost : public IScriptObject {
public:
    enum EMember { kName = 1, kIsType = 2 };

    bool FindMember(const char16_t* name, int kind, SScriptMember& member) override {
        const std::u16string_view wanted(name);
        if (kind == kScriptProperty && CompareNoCase(wanted, u"obj.name") == 0) {
            member = SScriptMember{kName, u"obj.name", u"S", kScriptProperty, this};
            return true;
        }
        if (kind == kScriptMethod && CompareNoCase(wanted, u"db.istype") == 0) {
            member = SScriptMember{kIsType, u"db.istype", u"NS", kScriptMethod, this};
            return true;
        }
        return false;
    }
    bool GetSetProperty(int id, bool set, KStackValue& value) override {
        if (id != kName || set) {
            return false;
        }
        value.SetText(CString(object_name.c_str()));
        return true;
    }
    bool CallMethod(int id, KStackValue* arguments, KStackValue* result) override {
        if (id != kIsType) {
            return false;
        }
        ++istype_calls;
        // As the form dialog answers: the server's key anywhere in the list.
        result->SetNumber(IndexOfNoCase(arguments[0].GetText().GetString(), server_kind.c_str()) >= 0 ? 1 : 0);
        return true;
    }

    std::u16string object_name = u"t";
    std::u16string server_kind = u"PostgreSQL";
    int istype_calls = 0;
};

// Records every view event the table sends.
class KChangeRecorder {
public:
    explicit KChangeRecorder(KTable& table) : m_events(this, &KChangeRecorder::OnChange) {
        table.GetViewEvents().Subscribe(&m_events);
    }
    bool OnChange(const KVIEW_CHANGE_EVENT& event) {
        seen.push_back({event.row, event.column, event.code});
        return false;
    }

    struct SSeen {
        int row;
        int column;
        int code;
        friend bool operator==(const SSeen& a, const SSeen& b) {
            return a.row == b.row && a.column == b.column && a.code == b.code;
        }
        friend std::ostream& operator<<(std::ostream& out, const SSeen& seen) {
            return out << "{" << seen.row << ", " << seen.column << ", code " << seen.code << "}";
        }
    };
    std::vector<SSeen> seen;

private:
    KDelegator<KChangeRecorder, KVIEW_CHANGE_EVENT> m_events;
};

// Wraps worksheet XML in a workbook with one style "in" that is
// unprotected, so tests write only the part they are about.
inline std::u16string Workbook(std::u16string_view worksheets, std::u16string_view names = u"") {
    std::u16string xml = u"<?xml version=\"1.0\"?>\n"
                         u"<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"\n"
                         u" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
                         u" <Styles>\n"
                         u"  <Style ss:ID=\"Default\"><Font ss:FontName=\"Arial\" ss:Size=\"10\"/></Style>\n"
                         u"  <Style ss:ID=\"in\"><Protection ss:Protected=\"0\"/></Style>\n"
                         u" </Styles>\n";
    xml += names;
    xml += worksheets;
    xml += u"</Workbook>\n";
    return xml;
}

// Sets the C library's locale for the rest of the process. A locale the
// machine lacks is made once with localedef into a folder of the temporary
// directory (seconds of work, then kept). False when it cannot be had.
inline bool UseLocale(const char* name, const char* source) {
    // The C library remembers a locale it failed to find under a search
    // path, so the installed locales are asked for first, and the made one
    // only once it is there.
    ::unsetenv("LOCPATH");
    if (std::setlocale(LC_ALL, name) != nullptr) {
        return true;
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarvon-test-locales";
    std::error_code error;
    if (!std::filesystem::exists(folder / name, error)) {
        std::filesystem::create_directories(folder, error);
        // Made beside its final place and renamed, so test processes running
        // at once never read a half-written locale.
        const std::filesystem::path making =
            folder / (std::string(name) + ".making." + std::to_string(static_cast<long>(::getpid())));
        const std::string command =
            std::string("localedef -i ") + source + " -f UTF-8 '" + making.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) {
            std::filesystem::rename(making, folder / name, error);
        }
        std::filesystem::remove_all(making, error);
    }
    ::setenv("LOCPATH", folder.c_str(), /*overwrite=*/1);
    return std::setlocale(LC_ALL, name) != nullptr;
}

} // namespace sheet_test
