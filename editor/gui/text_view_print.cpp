// Bookmarks, error marks, outlining and printing of CTextView.

#include <QDateTime>
#include <QLocale>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>

#include "editor/gui/text_view.h"
#include "platform/gui/program_printer.h"
#include "platform/gui/qt_text.h"

namespace {

// Keeps per-line marks of the text view and puts its text on paper. Bookmarks, error marks and
// hidden blocks are line flags held by m_buffer; the methods here change the flags and then
// repaint or recalculate the scroll bar where needed. Printing runs in a fixed order: choose the
// font, paginate, draw the pages, clear the print state. PrintTo keeps that order for both the
// print dialog and the preview, and the page table filled by Paginate tells OnPrint which lines
// belong to a page.
constexpr double kPrintMarginMm = 15.0; // 1500 HIMETRIC units on every side
constexpr int kPrintFontPoints = 10;
// A first reservation and no limit: the table grows past 32 pages by itself.
constexpr int kPageTableGrowth = 32;
constexpr int kRuleOffset = 4;

// The flags DrawTextW was given: word break, no prefix.
constexpr int kPrintTextFlags = Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop;

} // namespace

// ---- Bookmarks and error marks -----------------------------------------------------------

void CTextView::ToggleBookmark() {
    if (!m_buffer || GetLineCount() == 0) {
        return;
    }
    const bool set = !(GetLineFlags(m_caret.y) & LF_BOOKMARK);
    m_buffer->SetLineFlag(m_caret.y, LF_BOOKMARK, set, /*exclusive=*/false);
    // Asked of the buffer instead of taken from `set`, because removing one bookmark may leave
    // others. OnUpdateCommand enables the bookmark commands from this field.
    m_bookmarks_exist = m_buffer->FindFirstBookmark() >= 0;
    viewport()->update();
}

void CTextView::NextBookmark() {
    if (!m_buffer) {
        return;
    }
    const int line = m_buffer->NextBookmark(m_caret.y);
    // A negative line means no bookmark was found, and the caret and selection then stay as they
    // are.
    if (line >= 0) {
        CollapseSelection({0, line});
    }
}

void CTextView::PrevBookmark() {
    if (!m_buffer) {
        return;
    }
    const int line = m_buffer->PrevBookmark(m_caret.y);
    if (line >= 0) {
        CollapseSelection({0, line});
    }
}

void CTextView::ClearBookmarks() {
    if (!m_buffer) {
        return;
    }
    // Clearing the first bookmark makes the next search find the one after it, so the loop ends
    // when the search returns a negative line.
    for (int line = m_buffer->FindFirstBookmark(); line >= 0; line = m_buffer->FindFirstBookmark()) {
        m_buffer->SetLineFlag(line, LF_BOOKMARK, /*set=*/false, /*exclusive=*/false);
    }
    m_bookmarks_exist = false;
    viewport()->update();
}

void CTextView::MarkErrorLine(int line) {
    if (m_buffer) {
        m_buffer->SetLineFlag(line, LF_ERROR, /*set=*/true, /*exclusive=*/false);
    }
}

void CTextView::ClearErrorMarks() {
    if (m_buffer) {
        m_buffer->ClearLineFlags(LF_ERROR);
    }
    // repaint() draws at once, where update() would only queue a paint event.
    viewport()->repaint();
}

// ---- Outlining ---------------------------------------------------------------------------

bool CTextView::HideUnhide(bool hide, bool from_gutter) {
    if (!m_buffer || GetLineCount() == 0) {
        return false;
    }
    if (!hide) {
        // Unhiding works on the caret line alone, which must be the head of a hidden block.
        const int head = m_caret.y;
        if (!(GetLineFlags(head) & LF_HIDDEN_HEAD)) {
            return false;
        }
        // The block's extent is read while it is still hidden: once shown,
        // its lines no longer tell where it ended.
        int after = head + 1;
        while (after < GetLineCount() && m_buffer->IsLineHidden(after)) {
            ++after;
        }
        m_buffer->HideLines(head, -1, /*hide=*/false);
        const STextPos end = after < GetLineCount() ? STextPos{0, after} : STextPos{GetLineEndColumn(head), head};
        SetSelectionRange({0, head}, end, /*caret_at_start=*/true);
        viewport()->update();
        RecalcVertScrollBar();
        return true;
    }
    int first = m_sel_start.y;
    int last = m_sel_end.y;
    if (!HasSelection() || m_sel_end.x == 0) {
        last = std::max(0, m_sel_end.y - 1);
    }
    if (!HasSelection()) {
        first = last = m_caret.y;
    }
    const bool from_selection = HasSelection() && last > first;
    // A gutter click uses the selection only if it spans several lines and holds the caret line,
    // which mousePressEvent has just set to the clicked line. Otherwise the syntax handler's
    // matching range decides, and it must span lines and start or end at the caret line.
    if (from_gutter && (last <= first || m_caret.y < first || m_caret.y > last)) {
        ISyntaxHandler* handler = m_buffer->GetSyntaxHandler();
        STextPos start{-1, -1};
        STextPos end{-1, -1};
        if (!handler || !handler->GetMatchRange(start, end) || start.y < 0 || end.y <= start.y ||
            (start.y != m_caret.y && end.y != m_caret.y)) {
            return false;
        }
        first = start.y;
        last = end.y;
    } else if (last <= first) {
        return false;
    }
    m_buffer->HideLines(first, last, /*hide=*/true);
    if (from_selection && !from_gutter) {
        CollapseSelection(m_sel_start);
    }
    viewport()->update();
    RecalcVertScrollBar();
    return true;
}

void CTextView::UnhideAll() {
    if (m_buffer) {
        // Only the heads are cleared here; showing the lines below them is left to the buffer.
        m_buffer->ClearLineFlags(LF_HIDDEN_HEAD);
    }
    viewport()->update();
    RecalcVertScrollBar();
}

// ---- Printing ----------------------------------------------------------------------------

void CTextView::OnBeginPrinting(QPrinter& printer) {
    m_print_font = GetViewFont(2);
    m_print_font.setPointSize(kPrintFontPoints);
    (void)printer;
}

void CTextView::Paginate(QPainter& painter, QPrinter& printer) {
    painter.setFont(m_print_font);
    // Measured for the printer, so the heights are in the same device pixels as the page
    // rectangles.
    const QFontMetrics metrics(m_print_font, &printer);
    m_print_x_height = metrics.height();
    m_print_page_rect = printer.pageLayout().paintRectPixels(printer.resolution());
    m_print_page_rect.moveTo(0, 0);
    // At 600 dpi this is 15 / 25.4 * 600, cut to 354 pixels.
    const int margin = static_cast<int>(kPrintMarginMm / 25.4 * printer.resolution());
    m_print_text_rect = m_print_page_rect.adjusted(margin, margin, -margin, -margin);
    const int band = m_print_x_height * 3 / 2;
    if (m_print_header) {
        m_print_text_rect.setTop(m_print_text_rect.top() + band);
    }
    if (m_print_footer) {
        m_print_text_rect.setBottom(m_print_text_rect.bottom() - band);
    }
    m_print_page_lines.clear();
    m_print_page_lines.reserve(kPageTableGrowth);
    // Entry i holds the first line of page i + 1. Page 1 is entered even for an empty text, so the
    // page count is at least 1.
    m_print_page_lines.push_back(0);
    const int count = GetLineCount();
    int y = m_print_text_rect.top();
    for (int line = 0; line < count; ++line) {
        const int length = GetLineLength(line);
        int height = m_print_x_height;
        if (length > 0) {
            const QString text = QString::fromUtf16(GetLineText(line), length);
            // The huge height lets a wrapped line be measured in full. Width and flags must match
            // those in OnPrint, or the page breaks no longer fit what is drawn.
            height = metrics
                         .boundingRect(QRect(0, 0, m_print_text_rect.width(), INT_MAX / 2),
                                       kPrintTextFlags | Qt::TextExpandTabs, text)
                         .height();
        }
        // The first line of a page never moves on to the next one.
        if (y + height > m_print_text_rect.bottom() && line != m_print_page_lines.back()) {
            m_print_page_lines.push_back(line);
            y = m_print_text_rect.top();
        }
        y += height;
    }
    m_print_page_count = static_cast<int>(m_print_page_lines.size());
}

// `page` counts from 1.
void CTextView::OnPrint(QPainter& painter, QPrinter& printer, int page) {
    const QFont old_font = painter.font();
    painter.setFont(m_print_font);
    if (m_print_page_lines.empty()) {
        Paginate(painter, printer);
    }
    // Computed only after the possible Paginate call, which sets m_print_x_height.
    const int band = m_print_x_height * 3 / 2;
    const QRect& text_rect = m_print_text_rect;
    painter.setPen(Qt::black);
    if (m_print_header) {
        // With a line height of 100 the band is 150: the header text covers 150 to 50 pixels above
        // the body, and the rule lies 4 above it.
        const int rule_y = text_rect.top() - kRuleOffset;
        painter.drawLine(text_rect.left(), rule_y, text_rect.right(), rule_y);
        const QRect header(text_rect.left(), text_rect.top() - band, text_rect.width(), m_print_x_height);
        CString title;
        GetPrintHeader(page, title);
        painter.drawText(header, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, ToQString(title));
        const QString stamp = QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat);
        painter.drawText(header, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, stamp);
    }
    if (m_print_footer) {
        const int rule_y = text_rect.bottom() + kRuleOffset;
        painter.drawLine(text_rect.left(), rule_y, text_rect.right(), rule_y);
        const QRect footer(text_rect.left(), text_rect.bottom() + band - m_print_x_height, text_rect.width(),
                           m_print_x_height);
        CString text;
        GetPrintFooter(page, text);
        painter.drawText(footer, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine, ToQString(text));
    }
    // A page number outside the table still gets its header and footer, but no text.
    if (page < 1 || page > m_print_page_count) {
        painter.setFont(old_font);
        return;
    }
    const int first = m_print_page_lines[page - 1];
    const int end = page < m_print_page_count ? m_print_page_lines[page] : GetLineCount();
    int y = text_rect.top();
    for (int line = first; line < end; ++line) {
        const int length = GetLineLength(line);
        if (length == 0) {
            y += m_print_x_height;
            continue;
        }
        const QString text = QString::fromUtf16(GetLineText(line), length);
        QRect drawn;
        painter.drawText(QRect(text_rect.left(), y, text_rect.width(), text_rect.bottom() - y + 1),
                         kPrintTextFlags | Qt::TextExpandTabs, text, &drawn);
        y += std::max(drawn.height(), m_print_x_height);
    }
    painter.setFont(old_font);
}

void CTextView::OnEndPrinting() {
    // The empty table is what makes OnPrint paginate again. Running this twice does no harm, as
    // happens after a preview.
    m_print_page_lines.clear();
    m_print_page_count = 0;
    m_print_x_height = 0;
}

void CTextView::EndPrinting(QPainter* painter, QPrinter* printer) {
    (void)painter;
    (void)printer;
    OnEndPrinting();
}

bool CTextView::PrintTo(QPrinter& printer) {
    OnBeginPrinting(printer);
    QPainter painter;
    if (!painter.begin(&printer)) {
        OnEndPrinting();
        return false;
    }
    Paginate(painter, printer);
    int from = 1;
    int to = m_print_page_count;
    // A first page of 0 means no range was given. With 10 pages, a range of 8 to 20 prints 8 to
    // 10.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::max(1, printer.fromPage());
        to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
    }
    for (int page = from; page <= to; ++page) {
        // begin() has already opened the first sheet, so a new one is needed only between pages.
        if (page > from) {
            printer.newPage();
        }
        OnPrint(painter, printer, page);
    }
    painter.end();
    OnEndPrinting();
    return true;
}

void CTextView::OnFilePrint() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyProgramPrinterSettings(printer);
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    PrintTo(printer);
}

void CTextView::OnFilePrintPreview() {
    QPrinter printer(QPrinter::HighResolution);
    ApplyProgramPrinterSettings(printer);
    QPrintPreviewDialog preview(&printer, this);
    // Each request runs a whole print pass, so a layout changed in the preview is paginated anew.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* target) { PrintTo(*target); });
    preview.exec();
    EndPrinting(nullptr, &printer);
}

// The page setup is the program's: every later print job starts from it.
void CTextView::OnFilePageSetup() {
    QPageSetupDialog dialog(&GetProgramPrinter(), this);
    dialog.exec();
}
