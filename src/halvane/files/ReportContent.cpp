/*
 * Lays out a report as labels stacked downwards from m_nextTop, kept in one vector and reached
 * through index lists for headings, left cells and right cells. The first label of each list is a
 * template that also serves as the first heading or row, and further ones are copied from it. Each
 * row runs through beginRow, which makes its labels and sets the line height, then placeLabel,
 * then endRow, which moves m_nextTop and m_itemCount on. ClearForm returns to the templates for
 * the next report, while GenericContents and bodyLabels read the result back.
 */
#include "halvane/files/ReportContent.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}

// The order of creation matters: caption 0, heading 1, left 2 and right 3 are the fixed indices
// ClearForm relies on. ClearForm then sets the column geometry.
ReportContent::ReportContent(ReportTextMetrics* metrics) : m_metrics(metrics) {
    ReportLabel caption;
    caption.kind = LabelKind::Caption;
    caption.font = {QStringLiteral("Arial"), 15.75, true, false};
    caption.align = LabelAlign::Centre;
    m_labels.push_back(caption);
    ReportLabel head;
    head.kind = LabelKind::Heading;
    head.font = {QStringLiteral("Arial"), 12, true, false};
    head.height = 345;
    head.width = kDesignWidth;
    m_labels.push_back(head);
    m_headingIdx.push_back(1);
    ReportLabel left;
    left.kind = LabelKind::Left;
    m_labels.push_back(left);
    m_leftIdx.push_back(2);
    ReportLabel right;
    right.kind = LabelKind::Right;
    m_labels.push_back(right);
    m_rightIdx.push_back(3);
    ClearForm();
}

// These accessors return references into m_labels, which a later push_back can invalidate, so add
// labels first and take references afterwards. The index is not checked.
ReportLabel& ReportContent::heading(int i) {
    return m_labels[m_headingIdx[i]];
}
ReportLabel& ReportContent::leftLabel(int i) {
    return m_labels[m_leftIdx[i]];
}
const ReportLabel& ReportContent::leftLabel(int i) const {
    return m_labels[m_leftIdx[i]];
}
ReportLabel& ReportContent::rightLabel(int i) {
    return m_labels[m_rightIdx[i]];
}

// Without a positive halfPageWidth the last heading width stays in force. With the design width of
// 5625 each column gets 0.485 * 5625 = 2728.125 twips and the gap between them is 168.75.
void ReportContent::ClearForm(double halfPageWidth) {
    // Changes with each clearing, so a reader can tell that the labels it saw earlier are gone.
    ++m_generation;
    // Keep the caption and the three templates, drop every created element.
    std::vector<ReportLabel> kept(m_labels.begin(), m_labels.begin() + 4);
    m_labels = std::move(kept);
    m_headingIdx = {1};
    m_leftIdx = {2};
    m_rightIdx = {3};
    m_nextTop = 0;
    m_itemCount = m_itemNumber = m_headingCount = 0;
    if (halfPageWidth > 0) m_headingWidth = halfPageWidth;
    const double w = m_headingWidth;
    ReportLabel& head = heading(0);
    head.width = w;
    head.left = 0;
    // The templates are not part of the report until reused: an emptied report
    // must not print the last report's first line again.
    for (int i : {1, 2, 3}) {
        m_labels[i].visible = false;
        m_labels[i].text.clear();
    }
    m_labels[0].text.clear();
    m_footing = QStringLiteral(" ");
    ReportLabel& left = leftLabel(0);
    left.width = 0.485 * w;
    left.left = 0;
    m_leftColWidth = left.width;
    ReportLabel& right = rightLabel(0);
    right.left = left.left + left.width + 0.03 * w;
    right.width = 0.485 * w;
    m_rightColWidth = right.width;
    m_colGap = right.left - (left.left + left.width);
}

QString ReportContent::ReportTitle() const {
    return m_labels[0].text;
}

void ReportContent::setReportTitle(const QString& title) {
    m_labels[0].text = title;
}

// Places a heading at m_nextTop across both columns. The first one reuses the template; later ones
// get a label of their own and 100 twips of space above. Starting from an empty report, the first
// heading ends with m_nextTop at 1.2 * 345 = 414, and a second one straight after it has its top
// at 514.
void ReportContent::AddMajorHeader(const QString& text, std::uint32_t textColor, int alignment, std::uint32_t back) {
    if (m_headingCount > 0) {
        if (m_headingCount >= static_cast<int>(m_headingIdx.size())) {
            // Copied by value, because push_back may move the labels while the template is being
            // read.
            ReportLabel h = heading(0);
            h.visible = false;
            m_labels.push_back(h);
            m_headingIdx.push_back(static_cast<int>(m_labels.size()) - 1);
        }
        m_nextTop += 100;
    }
    ReportLabel& h = heading(m_headingCount);
    h.visible = true;
    h.left = heading(0).left;
    h.top = m_nextTop;
    h.width = leftLabel(0).left + m_leftColWidth + m_colGap + m_rightColWidth;
    h.height = 345;
    h.text = text;
    // Ties the heading to the row that will be added next; GenericContents prints it before that
    // row.
    h.itemIndex = m_itemCount;
    m_nextTop += 1.2 * h.height;
    h.textColor = textColor;
    h.backColor = back;
    h.align = alignment == 1 ? LabelAlign::Right : alignment == 2 ? LabelAlign::Centre : LabelAlign::Left;
    ++m_headingCount;
    m_range = std::floor(m_nextTop + 100);
}

// Left and right labels are added in pairs, so one row number serves both lists. One pair is
// enough, as m_itemCount grows by one per row. Row 0 finds the templates already there.
void ReportContent::ensureItem(int i) {
    if (i < static_cast<int>(m_leftIdx.size())) return;
    ReportLabel l = leftLabel(0);
    l.visible = false;
    l.text.clear();
    m_labels.push_back(l);
    m_leftIdx.push_back(static_cast<int>(m_labels.size()) - 1);
    ReportLabel r = rightLabel(0);
    r.visible = false;
    r.text.clear();
    m_labels.push_back(r);
    m_rightIdx.push_back(static_cast<int>(m_labels.size()) - 1);
}

// Takes a number only while numbering is on, so rows added with it off leave no gap in the count.
// Headings do not restart it; ClearForm does.
QString ReportContent::numbered(const QString& text) {
    if (!m_numbered) return text;
    ++m_itemNumber;
    return QStringLiteral("%1. %2").arg(m_itemNumber).arg(text);
}

// Needs the label's font, text and width to be set already, and m_lineHeight from beginRow, which
// keeps an empty cell one line high.
void ReportContent::fitHeight(ReportLabel& l) {
    l.height = std::max(m_lineHeight, m_metrics->wrappedHeight(l.font, l.text, l.width));
}

void ReportContent::placeLabel(ReportLabel& l, const QString& text, const ReportFont& font, LabelAlign align,
                               bool grey, double left, double width) {
    l.visible = true;
    l.align = align;
    l.font = font;
    l.grey = grey;
    l.left = left;
    l.top = m_nextTop;
    l.width = width;
    l.itemIndex = m_itemCount;
    l.text = text;
    fitHeight(l);
}

// m_itemCount moves on last, since the row's labels are looked up and stamped with it until then.
// A row 225 high at top 414 with no leading puts the next one at 639 and the range at 739.
void ReportContent::endRow(double height, double leading) {
    m_nextTop += height + leading;
    m_range = std::floor(m_nextTop + 100);
    ++m_itemCount;
}

// Creates the row's labels before the caller takes references to them, so call it first.
ReportFont ReportContent::beginRow(const QString& typeFace, double typeSize, bool typeBold, bool typeItalic) {
    ensureItem(m_itemCount);
    const ReportFont font{typeFace, typeSize, typeBold, typeItalic};
    m_lastFont = font;
    m_lineHeight = m_metrics->lineHeight(font);
    return font;
}

void ReportContent::AddItemLine(const QString& leftText, const QString& rightText, const QString& typeFace,
                                double typeSize, bool typeBold, bool typeItalic, bool typeGray, double leading,
                                double leftMargin) {
    const ReportFont font = beginRow(typeFace, typeSize, typeBold, typeItalic);
    const double base = baseLeft();
    ReportLabel& l = leftLabel(m_itemCount);
    l.textColor = typeGray ? kGrey : kButtonText;
    placeLabel(l, numbered(leftText), font, m_leftJustifyLeft ? LabelAlign::Left : LabelAlign::Right, typeGray,
               base + leftMargin, m_leftColWidth - leftMargin);
    ReportLabel& r = rightLabel(m_itemCount);
    r.textColor = l.textColor;
    placeLabel(r, rightText, font, LabelAlign::Left, typeGray, l.left + m_leftColWidth + m_colGap, m_rightColWidth);
    // The taller cell sets the row's height, so wrapped text in either column cannot run into the
    // next row.
    endRow(std::max(l.height, r.height), leading);
}

void ReportContent::AddSingleItem(const QString& text, const QString& typeFace, double typeSize, bool typeBold,
                                  double leading, double extraLeftMargin, std::uint32_t typeColor,
                                  std::uint32_t typeBackColor) {
    const ReportFont font = beginRow(typeFace, typeSize, typeBold, false);
    const double base = baseLeft();
    ReportLabel& l = leftLabel(m_itemCount);
    l.textColor = typeColor;
    l.backColor = typeBackColor;
    placeLabel(l, numbered(text), font, LabelAlign::Left, false, base + extraLeftMargin,
               base + m_leftColWidth + m_colGap + m_rightColWidth - extraLeftMargin);
    ReportLabel& r = rightLabel(m_itemCount);
    // The right label stays assigned to the row to keep the lists in step. Its empty text makes
    // GenericContents write a single column, and bodyLabels still returns it, with visible false.
    r.text.clear();
    r.visible = false;
    r.itemIndex = m_itemCount;
    endRow(l.height, leading);
}

// Both locations are used as given, without the base left position or the column gap. Only the
// left text is numbered.
void ReportContent::AddTwoItemsLine(const QString& leftText, double leftLoc, const QString& rightText,
                                    double rightLoc, const QString& typeFace, double typeSize, bool typeBold,
                                    double leading) {
    const ReportFont font = beginRow(typeFace, typeSize, typeBold, false);
    ReportLabel& l = leftLabel(m_itemCount);
    placeLabel(l, numbered(leftText), font, LabelAlign::Left, false, leftLoc, m_leftColWidth);
    ReportLabel& r = rightLabel(m_itemCount);
    placeLabel(r, rightText, font, LabelAlign::Left, false, rightLoc, m_rightColWidth);
    endRow(std::max(l.height, r.height), leading);
}

void ReportContent::AddPicture(double widthHmm, double heightHmm) {
    // The picture gives its size in hundredths of a millimetre.
    (void)widthHmm;
    // An inch is 2540 hundredths of a millimetre or 1440 twips, so a height of 1270 reserves 720
    // twips. No label or row is made, only space.
    const double height = heightHmm * 1440.0 / 2540.0;
    m_nextTop += height;
    ++m_pictureCount;
    m_range = std::floor(m_nextTop + 100);
}

double ReportContent::CalcTextWidth(const QString& text, const QString& typeFace, double typeSize, bool typeBold) {
    return m_metrics->textWidth({typeFace, typeSize, typeBold, false}, text);
}

double ReportContent::scrollLine() const {
    ReportFont f = m_lastFont;
    // The huge width keeps the letter from wrapping, so this is the height of a single row.
    return m_metrics->wrappedHeight(f, QStringLiteral("M"), 1e9);
}

// Writes rows in order, each after the headings tied to it, with a blank line before a heading
// unless it opens the text. A heading with no row after it is not written.
QString ReportContent::GenericContents() const {
    QString out;
    // Line breaks inside a cell become "; " so that a two-column row stays on one line;
    // single-column text keeps its breaks.
    const auto flat = [](QString s) { return s.replace(kCrLf, QStringLiteral("; ")); };
    for (int i = 0; i < m_itemCount; ++i) {
        for (int h = 0; h < m_headingCount; ++h) {
            const ReportLabel& head = m_labels[m_headingIdx[h]];
            if (head.itemIndex != i) continue;
            if (!out.isEmpty()) out += kCrLf;
            out += head.text + kCrLf;
        }
        const ReportLabel& l = m_labels[m_leftIdx[i]];
        const ReportLabel& r = m_labels[m_rightIdx[i]];
        // A row set in from the left edge is marked with a leading tab.
        if (l.left > 0) out += QLatin1Char('\t');
        if (!r.text.isEmpty())
            out += flat(l.text) + QLatin1Char('\t') + flat(r.text) + kCrLf;
        else
            out += l.text + kCrLf;
    }
    return out;
}

// The pointers lead into m_labels and hold only until labels are added or the form is cleared.
std::vector<const ReportLabel*> ReportContent::bodyLabels() const {
    std::vector<const ReportLabel*> out;
    for (std::size_t i = 1; i < m_labels.size(); ++i) {
        const ReportLabel& l = m_labels[i];
        // Headings are judged by their place among the first m_headingCount entries, not by
        // itemIndex: a heading after the last row has an itemIndex equal to m_itemCount, and an
        // unused template may keep one from an earlier report.
        const bool inUse = l.kind == LabelKind::Heading ? std::find(m_headingIdx.begin(), m_headingIdx.begin() + m_headingCount,
                                                                    static_cast<int>(i)) != m_headingIdx.begin() + m_headingCount
                                                        : l.itemIndex >= 0 && l.itemIndex < m_itemCount;
        if (inUse) out.push_back(&l);
    }
    return out;
}

} // namespace halvane
