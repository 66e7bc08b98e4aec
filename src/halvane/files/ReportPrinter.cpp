/*
 * Lays a report's labels out on two-column sheets and draws them on a surface. The constructor
 * copies the labels into blocks, one per heading or item row, sorted from top to bottom; PrintMe
 * walks that list with one index, which PrintColumn moves on until a column is full. DrawLbl wraps
 * a single label's text and sets that label's own font, which is why PrintMe picks the footer font
 * again afterwards. Text sizes depend on the surface's current font, so setFont has to come before
 * measuring.
 */
#include "halvane/files/ReportPrinter.h"

#include "common/StringTable.h"

#include <algorithm>
#include <map>

namespace halvane {

ReportPrinter::ReportPrinter(const ReportContent& report)
    : m_caption(report.caption()), m_footing(report.FootingCenter()) {
    // One block per heading and one per item line (its left and right label),
    // so the two labels of a row always land in the same column.
    std::map<int, std::size_t> rowBlock;
    for (const ReportLabel* l : report.bodyLabels()) {
        if (l->kind == LabelKind::Heading) {
            Block b;
            b.labels.push_back(*l);
            b.top = l->top;
            b.bottom = l->bottom();
            b.heading = true;
            m_blocks.push_back(std::move(b));
            continue;
        }
        // A hidden or empty label is not stored, but its row still gets a block: a left label
        // keeps the row's height, while a right label met first adds none.
        const bool shows = l->visible && !l->text.isEmpty();
        auto it = rowBlock.find(l->itemIndex);
        if (it == rowBlock.end()) {
            Block b;
            b.top = l->top;
            b.bottom = shows || l->kind == LabelKind::Left ? l->bottom() : l->top;
            rowBlock[l->itemIndex] = m_blocks.size();
            if (shows) b.labels.push_back(*l);
            m_blocks.push_back(std::move(b));
        } else {
            Block& b = m_blocks[it->second];
            if (shows) {
                b.labels.push_back(*l);
                b.top = std::min(b.top, l->top);
                b.bottom = std::max(b.bottom, l->bottom());
            }
        }
    }
    // Columns are filled in list order, so blocks must run downwards; the stable sort keeps blocks
    // with equal tops in their order of arrival. The indexes in rowBlock no longer hold after
    // this.
    std::stable_sort(m_blocks.begin(), m_blocks.end(), [](const Block& a, const Block& b) { return a.top < b.top; });
}

PrintResult ReportPrinter::PrintMe(ReportSurface& dest, int& pageNum, const QString& dateTime) {
    PrintResult result;
    QString face = QStringLiteral("Helvetica");
    if (dest.isPrinter() && dest.fonts().contains(QStringLiteral("Arial"))) face = QStringLiteral("Arial");
    const ReportFont footerFont{face, 10, false, false};
    dest.setFont(footerFont);
    const double footerReserve = 2 * dest.textHeight(dateTime);

    dest.setFont({face, m_caption.font.size, m_caption.font.bold, false});
    dest.drawText(dest.scaleWidth() / 2 - dest.textWidth(m_caption.text) / 2, 0, m_caption.text, false);
    double bodyTop = 1.8 * dest.textHeight(m_caption.text);

    std::size_t next = 0;
    bool more = false;
    // An empty report still gets one sheet, with title and footer.
    do {
        dest.setFont(footerFont);
        double columnOffset = 0;
        for (int c = 1; c <= 2 && next < m_blocks.size(); ++c) {
            const double pageTop = m_blocks[next].top;
            // The limit is in report coordinates, not sheet coordinates: with pageTop 14000,
            // scaleHeight 15000, bodyTop 0 and footerReserve 480 the column takes blocks down to
            // 28520.
            const double pageBottom = pageTop + dest.scaleHeight() - bodyTop - footerReserve;
            next = PrintColumn(dest, next, pageBottom, kColumnLeft - kColumnShift * (c - 1) + columnOffset, bodyTop);
            // The first column starts at 360; on a sheet 12000 wide the second starts at 360 - 600
            // + 6000 + 100 = 5860.
            columnOffset += dest.width() / 2 + 100;
        }
        dest.setFont(footerFont);
        const double y = dest.scaleHeight() - dest.textHeight(m_footing);
        dest.drawText(kColumnLeft, y, dateTime, false);
        dest.drawText(kColumnLeft + (dest.width() - kColumnLeft) / 2 - dest.textWidth(m_footing) / 2, y, m_footing,
                      false);
        const QString page = common::LoadResString(3055) + QString::number(pageNum);
        dest.drawText(dest.scaleWidth() - dest.textWidth(page), y, page, false);
        ++result.sheets;
        more = next < m_blocks.size();
        // A stop leaves pageNum at the number of the sheet just shown, though that sheet is
        // counted in the result.
        if (!dest.endSheet(more)) {
            result.stopped = true;
            break;
        }
        ++pageNum;
        bodyTop = 0;
    } while (more);
    dest.finish();
    result.failure = dest.failure();
    return result;
}

// The result is at least first + 1, so PrintMe's loop moves on even when a block is too tall for a
// column.
std::size_t ReportPrinter::PrintColumn(ReportSurface& dest, std::size_t first, double pageBottom, double xOffs,
                                       double printTop) {
    const double pageTop = m_blocks[first].top;
    const double yOffs = printTop - pageTop;
    for (std::size_t i = first; i < m_blocks.size(); ++i) {
        const Block& b = m_blocks[i];
        if (b.bottom > pageBottom) {
            if (i != first) return i;
            // Taller than a whole column: draw what fits and go on.
            for (const ReportLabel& l : b.labels) DrawLbl(dest, l, xOffs, yOffs, pageBottom);
            return i + 1;
        }
        // Keep a heading with the line below it, unless it already heads the
        // column (moving it on would never end).
        if (b.heading && i != first) {
            const bool last = i + 1 == m_blocks.size();
            const double below = last ? 0 : m_blocks[i + 1].height();
            // With pageBottom 14000 and a next block 240 high, a heading whose bottom lies below
            // 13040 moves to the next column.
            if (pageBottom - kKeepWithNext - below < b.bottom) return i;
        }
        for (const ReportLabel& l : b.labels) DrawLbl(dest, l, xOffs, yOffs);
    }
    return m_blocks.size();
}

void ReportPrinter::DrawLbl(ReportSurface& dest, const ReportLabel& label, double xOffs, double yOffs,
                            double clipBottom) {
    const QString& text = label.text;
    if (text.isEmpty() || !label.visible) return;
    dest.setFont(label.font);
    const double lineHeight = dest.textHeight(QStringLiteral("Mj"));
    double y = label.top + yOffs;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype len = 1;
    qsizetype brk = 1;
    qsizetype afterSeparator = 0; // a line without blanks (a path) is cut after its last / or \, not mid-word
    for (;;) {
        const QChar ch = text.at(start + len - 1);
        // brk counts the characters up to and including the last blank; 1 stands for none found.
        // If "one two three" overflows at the h, brk is 8: "one two" is drawn and the next line
        // starts at "three".
        if (ch == u' ' || ch == u'\n') brk = len;
        if (ch == u'/' || ch == u'\\') afterSeparator = len;
        const double w = dest.textWidth(text.mid(start, len));
        const bool atEnd = start + len >= n;
        if (w > label.width || ch == u'\r' || ch == u'\n' || atEnd) {
            QString line;
            const bool endedWithLf = ch == u'\n';
            if (ch == u'\n' || ch == u'\r') {
                line = text.mid(start, len - 1);
                start += len;
            } else if (!atEnd && brk == 1 && afterSeparator > 0 && afterSeparator < len) {
                line = text.mid(start, afterSeparator);
                start += afterSeparator;
            } else if (atEnd || brk == 1) {
                line = text.mid(start, len);
                start += len;
            } else {
                line = text.mid(start, brk - 1);
                start += brk;
            }
            len = 0;
            brk = 1;
            afterSeparator = 0;
            // In a CR LF pair the CR ends the line and the LF then yields an empty one, which is
            // skipped so that the pair counts as one break.
            if (!(endedWithLf && line.isEmpty())) {
                // The label's height clips its text: a line that would start in
                // the lower half of the last line's room is not drawn.
                const bool first = y == label.top + yOffs;
                if (!first && y - yOffs + lineHeight / 2 > label.top + label.height) return;
                if (clipBottom >= 0 && y - yOffs + lineHeight > clipBottom) return;
                double x = label.left;
                if (label.align == LabelAlign::Right)
                    x = label.left + label.width - dest.textWidth(line);
                else if (label.align == LabelAlign::Centre)
                    x = label.left + (label.width - dest.textWidth(line)) / 2;
                dest.drawText(x + xOffs, y, line, label.grey);
                y += lineHeight;
            }
            if (start >= n) return;
        }
        ++len;
    }
}

} // namespace halvane
