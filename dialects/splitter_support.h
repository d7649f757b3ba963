#pragma once
// Small pieces the dialects' statement splitting shares.

class CDbCommand;

// A dialect keeps the command of the running GetNextStatement (to declare and
// mark parameters on it while the lexer reads) only for that call: the
// pointer is null again however the call ends.
class KCommandScope {
public:
    KCommandScope(CDbCommand*& slot, CDbCommand* command) : m_slot(slot) {
        m_slot = command;
    }
    KCommandScope(const KCommandScope&) = delete;
    KCommandScope& operator=(const KCommandScope&) = delete;
    ~KCommandScope() {
        m_slot = nullptr;
    }

private:
    CDbCommand*& m_slot;
};

// IsBatchSeparator runs for every word the lexer reads, so these compare
// without a call into the case tables.
inline bool IsSemicolonText(const char16_t* text) {
    return text != nullptr && text[0] == u';' && text[1] == u'\0';
}
inline bool IsGoWord(const char16_t* text) {
    return text != nullptr && (text[0] == u'G' || text[0] == u'g') && (text[1] == u'O' || text[1] == u'o') &&
           text[2] == u'\0';
}
