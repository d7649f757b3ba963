#include "forms/sheet/spreadsheet.h"

// First cut: the interface compiles; the model follows.

KTblCell::KTblCell(KTblSheet* sheet, int row, int column, const SCellFormat* format)
    : KSymbol(CString()), m_sheet(sheet), m_row(row), m_column(column), m_format(format) {
}
KTblCell::~KTblCell() = default;
const KValue& KTblCell::GetDisplayValue() const {
    return m_value;
}
bool KTblCell::Compile(CString*, bool) {
    return true;
}
bool KTblCell::Evaluate() {
    return false;
}
void KTblCell::ForgetSymbol(IDANode*) {
}
KTable* KTblCell::Table() const {
    return m_sheet->GetTable();
}

KTblRow::KTblRow(KTblSheet* sheet, int index) : m_sheet(sheet), m_index(index) {
}
KTblRow::~KTblRow() = default;
KTblCell* KTblRow::GetCell(int) const {
    return nullptr;
}
KTblCell* KTblRow::CreateCell(int, const SCellFormat*) {
    return nullptr;
}
void KTblRow::SetHeight(int) {
}
void KTblRow::SetHidden(bool) {
}
const KValue& KTblRow::GetValue(int) {
    return KValue::NullValue();
}
IDataRow* KTblRow::GetRelativeRow(int) {
    return nullptr;
}

KTblSheet::KTblSheet(KTable* table, CString name, bool is_protected)
    : m_table(table), m_name(std::move(name)), m_protected(is_protected) {
}
KTblSheet::~KTblSheet() = default;
KTblRow* KTblSheet::GetTblRow(int) const {
    return nullptr;
}
KTblRow& KTblSheet::AppendRow() {
    m_rows.push_back(std::make_unique<KTblRow>(this, static_cast<int>(m_rows.size())));
    return *m_rows.back();
}
KTblCell* KTblSheet::GetCell(int, int) const {
    return nullptr;
}

KTable::KTable() : m_context(std::make_unique<KRunContext>()), m_compiler(std::make_unique<KFormulaCompiler>()) {
}
KTable::~KTable() = default;
bool KTable::LoadTemplate(std::u16string_view, const char16_t*) {
    return false;
}
bool KTable::LoadWorkbook(const char16_t*, SXMLNodeRef) {
    return false;
}
bool KTable::CompileAll() {
    return false;
}
bool KTable::RecalculateAll() {
    return false;
}
void KTable::Clear() {
}
void KTable::SetOption(DWORD bits, bool on) {
    m_options = on ? (m_options | bits) : (m_options & ~bits);
}
void KTable::ReportError(const CString& text) {
    m_last_error = text;
    if (m_error_handler) {
        m_error_handler(text);
    }
}
KTblSheet* KTable::GetSheet(int) const {
    return nullptr;
}
KTblSheet* KTable::FindSheet(const char16_t*) const {
    return nullptr;
}
KTblCell* KTable::GetCell(int, int) const {
    return nullptr;
}
KTblCell* KTable::FindNamedCell(const char16_t*) const {
    return nullptr;
}
KNamedRange* KTable::FindNamedRange(const char16_t*, KTblSheet*) const {
    return nullptr;
}
KTblCell* KTable::ResolveCellName(const char16_t*, int, int) const {
    return nullptr;
}
bool KTable::ParseRangeText(const char16_t*, KTblSheet*&, SCellRect&) const {
    return false;
}
bool KTable::OnCellAction(int, int, int) {
    return false;
}
CString KTable::AdjustEditText(int, int, const char16_t* text) const {
    return CString(text);
}
const char16_t* KTable::GetToolTipText(int, int) const {
    return u"";
}
bool KTable::ApplyViewChange(const KGuiEvent&) {
    return false;
}
bool KTable::OnCalcEvent(const CALC_EVENT&) {
    return false;
}
void KTable::NotifyCellChanged(int, int) {
}
int KTable::GetRowCount() const {
    return 0;
}
int KTable::GetColumnCount() const {
    return 0;
}
const char16_t* KTable::GetColumnTitle(int, SCellFormat&) {
    return u"";
}
const char16_t* KTable::GetCellText(int, int, SCellFormat&) {
    return u"";
}
bool KTable::GetMergedRange(int, int, SCellRect& range) const {
    range = SCellRect{};
    return false;
}
int KTable::GetColumnWidth(int) const {
    return 0;
}
int KTable::GetRowHeight(int, int default_height) const {
    return default_height;
}
bool KTable::CanEditCell(CGridWnd*, int, int) {
    return false;
}
bool KTable::SetCellText(CGridWnd*, int, int, const char16_t*) {
    return false;
}
const char16_t* KTable::GetCellEditText(CGridWnd*, int, int) {
    return u"";
}
IRange* KTable::ResolveName(const char16_t*) {
    return nullptr;
}
bool KTable::AddSymbol(IDANode* symbol) {
    return m_context->AddSymbol(symbol);
}
IDANode* KTable::FindSymbol(const char16_t* name, IDANode* node) {
    return m_context->FindSymbol(name, node);
}
bool KTable::RemoveSymbol(IDANode* symbol) {
    return m_context->RemoveSymbol(symbol);
}
IDANode* KTable::ResolveReference(IRange*, const char16_t*, IDANode*, int) {
    return nullptr;
}
bool KTable::AddDependency(IDANode* symbol, IDANode* reader) {
    return m_context->AddDependency(symbol, reader);
}
void KTable::RemoveDependencies(IDANode* node, bool remove) {
    m_context->RemoveDependencies(node, remove);
}
bool KTable::Recalculate(IDANode* node, int mode) {
    return m_context->Recalculate(node, mode);
}
void KTable::SubscribeCalcEvents(IDelegator<CALC_EVENT>*, bool) {
}
const char16_t* KTable::GetMacroText(const char16_t*) {
    return nullptr;
}
const SCellFormat* KTable::FindStyle(const char16_t*) {
    return nullptr;
}
IDANode* KTable::FindTable(const char16_t* name) {
    return m_context->FindSymbol(name, nullptr);
}

void FormatKValueText(CString& text, const KValue&, SCellFormat&) {
    text.Empty();
}
KValue LoadExcelData(SXMLNodeRef) {
    return KValue();
}
