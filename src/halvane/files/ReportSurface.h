#pragma once
// Where a report is printed: a printer or PDF file, the preview window, or a
// recording used by tests. Coordinates are twips from the top-left corner of
// the printable area; text is placed by its top-left corner.

#include "halvane/files/ReportContent.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace halvane {

class ReportSurface {
public:
    virtual ~ReportSurface() = default;
    /// True for a printer (its fonts are searched for the footer face).
    virtual bool isPrinter() const = 0;
    virtual QStringList fonts() const = 0;
    virtual void setFont(const ReportFont& font) = 0;
    virtual double textWidth(const QString& text) = 0;
    virtual double textHeight(const QString& text) = 0;
    /// Printable width and height.
    virtual double scaleWidth() const = 0;
    virtual double scaleHeight() const = 0;
    /// Width of the whole sheet.
    virtual double width() const = 0;
    virtual void drawText(double x, double y, const QString& text, bool grey) = 0;
    /// The sheet is complete; more tells whether another follows. False stops
    /// the run (the preview was closed).
    virtual bool endSheet(bool more) = 0;
    /// The run is over (also after a stop).
    virtual void finish() = 0;
    /// A failure of the device (cannot open the file, printer error), or empty.
    virtual QString failure() const { return {}; }
};

} // namespace halvane
