#pragma once
// COptionGeneral: the General page of the Options dialog (section
// "General"): the script, results, backup, template and configuration
// folders, the speed-typing file, the script file filters, the file
// association, the language and the session behaviour.
//
// Threads: the window thread only.

#include "shell/option_page_base.h"

inline constexpr int IDC_GENERAL_QUERY_DIR = 1066;
inline constexpr int IDC_GENERAL_QUERY_DIR_BROWSE = 1073;
inline constexpr int IDC_GENERAL_RESULTS_DIR = 1014;
inline constexpr int IDC_GENERAL_RESULTS_DIR_BROWSE = 1325;
inline constexpr int IDC_GENERAL_BACKUP_DIR = 1017;
inline constexpr int IDC_GENERAL_BACKUP_DIR_BROWSE = 1327;
inline constexpr int IDC_GENERAL_TEMPLATE_DIR = 1021;
inline constexpr int IDC_GENERAL_TEMPLATE_DIR_BROWSE = 1078;
inline constexpr int IDC_GENERAL_CONFIG_DIR = 1027;
inline constexpr int IDC_GENERAL_CONFIG_DIR_BROWSE = 1083;
inline constexpr int IDC_GENERAL_SPEED_TYPING = 1023;
inline constexpr int IDC_GENERAL_SPEED_TYPING_BROWSE = 1079;
inline constexpr int IDC_GENERAL_ASSOCIATION = 1304;
inline constexpr int IDC_GENERAL_ASSOCIATE = 1251;
inline constexpr int IDC_GENERAL_LANGUAGE = 1306;
inline constexpr int IDC_GENERAL_SHOW_SYSTEM_OBJECTS = 1195;
inline constexpr int IDC_GENERAL_BACKUP = 1224;
inline constexpr int IDC_GENERAL_ALT_LAYOUT = 1233;
inline constexpr int IDC_GENERAL_SESSION_STATE = 1236;
inline constexpr int IDC_GENERAL_SESSION_OPEN = 1238;

// The speed-typing file's name, appended to a path that names a folder.
inline constexpr char16_t kSpeedTypingFileName[] = u"SpeedType.xml";

// The speed-typing path as applied: when its last component has no '.', it
// names a folder, and "/SpeedType.xml" is appended (no second separator).
CString CompleteSpeedTypingPath(const CString& path);

class COptionGeneral : public COptionPageBaseDlg {
public:
    explicit COptionGeneral(QWidget* parent = nullptr);

    const char16_t* GetSection() const override {
        return u"General";
    }
    // Completes the speed-typing path and makes its folder, writes the
    // controls, then makes the folders the edits name.
    void Apply() override;

    // Button 1251: associates the extensions of edit 1304 with the program;
    // a failure shows "Unable to set file association". True when it worked.
    bool OnAssociate();

protected:
    void BuildPage() override;
    void DoDataExchange(bool save) override;
    void OnPageLoaded() override;

private:
    void OnBrowseSpeedTypingFile();
};
