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
// for Refresh (or a resize / a drag), and then happens once.
//
// GraphSurface is what the scope's logic calls; the control implements it and tests
// record it.

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <memory>

namespace controls {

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
    explicit NTGraph(QWidget* parent = nullptr);
    ~NTGraph() override;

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
    long MarkerIndex() const override;
    void setMarkerIndex(long index) override;
    double MarkerPosition() const override;
    void setMarkerPosition(double x) override;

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
