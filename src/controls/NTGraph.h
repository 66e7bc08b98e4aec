#pragma once
// The graph control of the scope: traces of (x, y) points and vertical cursors on
// two fixed axes. Trace and cursor properties act on the current trace / cursor,
// as the panels expect of this control:
//   ClearTraces(); AddTrace();            // the new trace becomes current, index = CurrentTrace()
//   setTraceColour(...); setTraceWidth(2); setTraceMode(10);
//   PlotPoint(x, y, index);               // appends, amortised O(1), no repaint
//   Refresh();                            // one queued repaint, however many calls
// Trace indexes are 16-bit and count 0, 1, 2... in creation order after ClearTraces;
// DeleteTrace empties a slot and never renumbers the others. Trace mode 10 draws a
// solid line, mode 2 a dashed one. The graph never repaints per point: drawing waits
// for Refresh (or a resize / a drag), and then happens once; so do the caption, axis
// labels, number formats, scale and cursor settings below.
//
// Axes and texts:
//   setCaption("FFT"); setXLabel("(Hz)"); setYLabel("counts");
//   setXNumberFormat("%.3f"); setYNumberFormat("%.5f");   // printf style, one conversion
//   setYLog(true);             // Y ranges are then given in decades: SetAxisRanges(0, 500, -4, -1)
//                              // shows 10^-4 to 10^-1; values <= 0 are not drawn
//   setYGridNumber(3);         // three equal Y divisions (decades on a log axis); 0 = automatic
// Cursors: style 2 (CursorVerticalLine, the default) is a vertical line at the cursor's X;
// style 0 (CursorPoint) is a point marker placed at its X and Y (setCursorY).
//
// GraphSurface is what the scope's logic calls; the control implements it and tests
// record it.

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>
#include <optional>

namespace controls {

struct GraphPlot;

class GraphSurface {
public:
    virtual ~GraphSurface() = default;

    virtual void ClearTraces() = 0;
    /// Appends a trace and makes it current; no trace is added once 32,767 are in use.
    virtual void AddTrace() = 0;
    virtual long CurrentTrace() const = 0;
    virtual void setCurrentTrace(long index) = 0;
    virtual void DeleteTrace(std::int16_t index) = 0;
    virtual void setTraceName(const QString& name) = 0;
    virtual void setTraceColour(const QColor& colour) = 0;
    virtual void setTraceWidth(double width) = 0;
    virtual void setTraceMode(long mode) = 0;
    virtual void setTraceShown(bool shown) = 0;
    virtual void setTraceMarkers(long markers) = 0;
    virtual void PlotPoint(double x, double y, std::int16_t trace) = 0;
    /// True, with the value of point `index` of the trace, when the trace has that point.
    virtual bool GetTraceValue(double& value, long& index, std::int16_t trace) const = 0;
    virtual void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) = 0;

    virtual void AddCursor() = 0;
    virtual long CurrentCursor() const = 0;
    virtual void setCurrentCursor(long index) = 0;
    virtual double CursorPosition() const = 0;
    virtual void setCursorPosition(double x) = 0;
    virtual void setCursorColour(const QColor& colour) = 0;
    virtual void setCursorShown(bool shown) = 0;
    virtual void setCursorDraggable(bool horizontal, bool vertical) = 0;
    virtual void setCursorImage(const QPixmap& image) = 0;
    virtual long MarkerIndex() const = 0;
    virtual void setMarkerIndex(long index) = 0;
    virtual double MarkerPosition() const = 0;
    virtual void setMarkerPosition(double x) = 0;

    /// The two colour settings: the frame around the plot and the plot area.
    virtual void setGraphColours(const QColor& frame, const QColor& plotArea) = 0;
    virtual QColor FrameColour() const = 0;
    virtual QColor PlotAreaColour() const = 0;
    /// Asks for one repaint (queued; repeated calls before it runs coalesce).
    virtual void Refresh() = 0;
};

class NTGraph : public QWidget, public GraphSurface {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "NTGraph")
    Q_PROPERTY(QString ToolTipText READ ToolTipText WRITE setToolTipText)

public:
    /// Cursor styles.
    enum CursorStyle : long {
        CursorPoint = 0,        ///< a point marker at the cursor's X and Y
        CursorVerticalLine = 2, ///< a vertical line at the cursor's X
    };

    explicit NTGraph(QWidget* parent = nullptr);
    ~NTGraph() override;

    // ---- caption, axis labels, number formats, scale and grid ----------------------
    QString Caption() const;
    /// The text above the plot; an empty text takes no room.
    void setCaption(const QString& caption);
    QString XLabel() const;
    void setXLabel(const QString& label);
    QString YLabel() const;
    void setYLabel(const QString& label);
    QString XNumberFormat() const;
    /// How the axis numbers are written: a printf-style format with one conversion of
    /// f, e, g (either case), d or i, and text around it ("%.3f", "%5.1f Hz", "%d"). Any
    /// other text (no conversion, two, "%s", "%n"...) gives the automatic numbers, and so
    /// does a format that would write two neighbouring ticks alike ("%.0f" over 0 to 0.1).
    void setXNumberFormat(const QString& format);
    QString YNumberFormat() const;
    void setYNumberFormat(const QString& format);
    bool YLog() const;
    /// A logarithmic Y axis: SetAxisRanges then takes the Y range as exponents of ten.
    void setYLog(bool on);
    long YGridNumber() const;
    /// The number of equal Y divisions (on a log axis, equal in decades); 0 or less: automatic.
    void setYGridNumber(long divisions);
    /// One number written with format, or nullopt when format is not one the graph takes.
    static std::optional<QString> formatNumber(const QString& format, double value);

    void ClearTraces() override;
    void AddTrace() override;
    long CurrentTrace() const override;
    void setCurrentTrace(long index) override;
    void DeleteTrace(std::int16_t index) override;
    QString TraceName() const;
    void setTraceName(const QString& name) override;
    QColor TraceColour() const;
    void setTraceColour(const QColor& colour) override;
    double TraceWidth() const;
    void setTraceWidth(double width) override;
    long TraceMode() const;
    void setTraceMode(long mode) override;
    bool TraceShown() const;
    void setTraceShown(bool shown) override;
    long TraceMarkers() const;
    void setTraceMarkers(long markers) override;
    void PlotPoint(double x, double y, std::int16_t trace) override;
    bool GetTraceValue(double& value, long& index, std::int16_t trace) const override;
    void SetAxisRanges(double xMin, double xMax, double yMin, double yMax) override;
    /// The ranges as SetAxisRanges takes them (on a log Y axis, in decades).
    void GetAxisRanges(double& xMin, double& xMax, double& yMin, double& yMax) const;
    /// Number of trace slots (deleted ones included) and points of one trace.
    int TraceCount() const;
    int PointCount(std::int16_t trace) const;

    void AddCursor() override;
    long CurrentCursor() const override;
    void setCurrentCursor(long index) override;
    double CursorPosition() const override;
    void setCursorPosition(double x) override;
    QColor CursorColour() const;
    void setCursorColour(const QColor& colour) override;
    bool CursorShown() const;
    void setCursorShown(bool shown) override;
    void setCursorDraggable(bool horizontal, bool vertical) override;
    void setCursorImage(const QPixmap& image) override;
    long CursorStyle() const;
    /// CursorPoint or CursorVerticalLine; any other style draws a vertical line.
    void setCursorStyle(long style);
    double CursorY() const;
    /// The Y of a point marker (the cursor's X is CursorPosition).
    void setCursorY(double y);
    long MarkerIndex() const override;
    void setMarkerIndex(long index) override;
    double MarkerPosition() const override;
    void setMarkerPosition(double x) override;

    /// Shows a model's plot: its texts, scale, ranges, traces (the last one current) and
    /// cursors replace the graph's (points that are not finite are left out, as PlotPoint
    /// does; cursors the plot does not name stay as they are), then one repaint is asked for.
    void showPlot(const GraphPlot& plot);

    void setGraphColours(const QColor& frame, const QColor& plotArea) override;
    QColor FrameColour() const override;
    QColor PlotAreaColour() const override;
    void Refresh() override;
    /// Numbers on the value axis (a strip of labelled rows shows its own row names instead).
    void setValueLabelsShown(bool shown);
    /// The value axis labelled in display units: each label reads its value times scale
    /// (the traces keep their normalised values; 0 or not a number counts as 1).
    void setValueAxisScale(double scale);
    double valueAxisScale() const;
    /// The label the value axis shows for a (normalised) value.
    QString valueAxisLabel(double value) const;
    /// Vertical pixel of a value in this widget (valid once the graph was laid out, see LaidOut).
    int valueToPixel(double y) const;
    /// Draws now (tests and benchmarks; the program uses Refresh).
    void replotNow();
    /// Where a point of these coordinates is drawn, in the graph's own coordinates, as of
    /// the last drawing (on a log axis y is the value itself, not its exponent).
    QPointF pixelOf(double x, double y) const;
    /// The numbers written on an axis at the last drawing.
    QStringList tickLabels(Qt::Orientation axis) const;
    /// Repaints done so far (each Refresh burst counts once).
    int repaintCount() const;

    QString ToolTipText() const { return toolTip(); }
    void setToolTipText(const QString& text) { setToolTip(text); }

signals:
    /// The user dragged cursor `cursor` to x (y: the value under the pointer).
    void CursorMoved(int cursor, double x, double y);
    /// The user dragged the plot: the visible window moved by dx, dy.
    void Panned(double dx, double dy);
    /// The plot area got its place (after a resize or a change of the axis labels' room).
    void LaidOut();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace controls
