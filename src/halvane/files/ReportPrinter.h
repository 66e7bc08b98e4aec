#pragma once
// Prints a report two columns to a sheet: every label whole in one column in its
// own font, alignment and word wrap; the title centred on the first sheet; a
// footer with date and time, the footing and the page number on every sheet.

#include "halvane/files/ReportContent.h"
#include "halvane/files/ReportSurface.h"

#include <QtCore/QString>
#include <vector>

namespace halvane {

struct PrintResult {
    int sheets = 0;
    bool stopped = false; // the preview was closed
    QString failure;      // the device failed; empty when printed
};

class ReportPrinter {
public:
    static constexpr double kColumnLeft = 360;
    static constexpr double kColumnShift = 600;
    static constexpr double kKeepWithNext = 720;

    /// Copies the labels, so the report may change while a preview waits.
    explicit ReportPrinter(const ReportContent& report);

    /// Prints every sheet; pageNum is the number of the first sheet and is
    /// advanced per sheet. dateTime is the footer's date-and-time text.
    PrintResult PrintMe(ReportSurface& dest, int& pageNum, const QString& dateTime);

    /// Draws one label with its own word wrap; lines below clipBottom (report
    /// coordinates, <0: none) are not drawn.
    static void DrawLbl(ReportSurface& dest, const ReportLabel& label, double xOffs = 0, double yOffs = 0,
                        double clipBottom = -1);

private:
    struct Block {
        std::vector<ReportLabel> labels;
        double top = 0, bottom = 0;
        bool heading = false;
        double height() const { return bottom - top; }
    };
    /// Fills one page column from block first; returns the first block not drawn.
    std::size_t PrintColumn(ReportSurface& dest, std::size_t first, double pageBottom, double xOffs, double printTop);

    ReportLabel m_caption;
    QString m_footing;
    std::vector<Block> m_blocks;
};

} // namespace halvane
