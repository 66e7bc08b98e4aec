// The graph control: trace and cursor bookkeeping, point look-ups, repaints only
// on request, and the drag gestures (cursor drag, pan) with their signals.

#include "TestPaths.h"
#include "controls/GraphPlot.h"
#include "controls/NTGraph.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using controls::NTGraph;

// Drives the graph through its public calls and checks its bookkeeping, signals and drawn pixels.
// Trace and cursor setters act on the current trace or cursor, which adding one selects, while
// points name their trace by index. Changes wait for Refresh or replotNow, so the drawing tests go
// through ShownGraph, whose draw replots and then grabs the picture. After a draw, pixelOf and
// tickLabels tell where values fell and what the axes say, and the last test compares whole
// pictures.
TEST(NTGraph, TracesCountInCreationOrderAndKeepTheirIndexWhenOthersGo) {
    NTGraph g;
    g.AddTrace();
    g.AddTrace();
    g.AddTrace();
    // The newest trace is the current one, and indexes count from 0.
    EXPECT_EQ(g.CurrentTrace(), 2);
    g.PlotPoint(0, 1, 1);
    g.DeleteTrace(1);
    g.PlotPoint(5, 5, 1); // a deleted trace takes nothing
    EXPECT_EQ(g.PointCount(1), 0);
    g.PlotPoint(0, 1, 2);
    g.PlotPoint(1, 2, 2);
    EXPECT_EQ(g.PointCount(2), 2); // no renumbering
    g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 1); // the deleted slot, empty, takes the new trace
    EXPECT_EQ(g.PointCount(1), 0);
    EXPECT_EQ(g.TraceName(), QString());
    g.ClearTraces();
    EXPECT_EQ(g.TraceCount(), 0);
    g.AddTrace();
    // Clearing gives up the slots too, so numbering starts again at 0.
    EXPECT_EQ(g.CurrentTrace(), 0);
}

TEST(NTGraph, AFullGraphAddsNoTraceAndLeavesTheLastOneAlone) {
    NTGraph g;
    // These take the indexes 0 to 32766, as many traces as a signed 16-bit count can hold.
    for (int i = 0; i < 32767; ++i) g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 32766);
    g.setTraceName(QStringLiteral("last"));
    g.AddTrace();
    // With no room left, no trace is current. If the last one stayed current, the name set next
    // would overwrite its own.
    EXPECT_EQ(g.CurrentTrace(), -1);
    g.setTraceName(QStringLiteral("overflow"));
    g.setCurrentTrace(32766);
    EXPECT_EQ(g.TraceName(), QStringLiteral("last"));
    EXPECT_EQ(g.TraceCount(), 32767);
}

TEST(NTGraph, TracePropertiesActOnTheCurrentTrace) {
    NTGraph g;
    g.AddTrace();
    g.setTraceName(QStringLiteral("MainValue"));
    g.setTraceColour(QColor(40, 127, 40));
    g.setTraceWidth(6.5);
    g.setTraceMode(2);
    g.setTraceMarkers(1);
    // The second trace becomes current here, so the next name goes to it and the first trace's
    // settings must survive.
    g.AddTrace();
    g.setTraceName(QStringLiteral("Ref0"));
    g.setCurrentTrace(0);
    EXPECT_EQ(g.TraceName(), QStringLiteral("MainValue"));
    EXPECT_EQ(g.TraceColour(), QColor(40, 127, 40));
    EXPECT_DOUBLE_EQ(g.TraceWidth(), 6.5);
    EXPECT_EQ(g.TraceMode(), 2);
    EXPECT_EQ(g.TraceMarkers(), 1);
    // A width that is not a number is refused and the former one stays.
    g.setTraceWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(g.TraceWidth(), 6.5);
    // Setting properties with no valid current trace is harmless.
    g.setCurrentTrace(77);
    g.setTraceName(QStringLiteral("x"));
    // With no valid current trace, reading a name gives an empty string.
    EXPECT_EQ(g.TraceName(), QString());
}

TEST(NTGraph, GetTraceValueAnswersOnlyForExistingPoints) {
    NTGraph g;
    g.AddTrace();
    // Five points take the indexes 0 to 4. Had the refused point below been stored, index 5 would
    // be found.
    for (int i = 0; i < 5; ++i) g.PlotPoint(i * 0.125, i * 0.1, 0);
    g.PlotPoint(std::numeric_limits<double>::quiet_NaN(), 1, 0); // refused
    struct Case {
        long index;
        bool found;
        double value;
    } cases[] = {{0, true, 0.0}, {4, true, 0.4}, {5, false, -7}, {-1, false, -7}};
    for (const Case& c : cases) {
        // The -7 is a mark: a failed look-up must leave v as it was, which is why the cases not
        // found expect -7.
        double v = -7;
        long i = c.index;
        EXPECT_EQ(g.GetTraceValue(v, i, 0), c.found) << c.index;
        EXPECT_NEAR(v, c.value, 1e-12) << c.index;
    }
    double v = 0;
    long i = 0;
    // Point 0 exists in trace 0, but there is no trace 3 to look in.
    EXPECT_FALSE(g.GetTraceValue(v, i, 3));
}

TEST(NTGraph, CursorsAndMarkersKeepTheirSettings) {
    NTGraph g;
    // Adding a cursor makes it current, so the three end up at 0, 1.5 and 3.
    for (int c = 0; c < 3; ++c) {
        g.AddCursor();
        g.setCursorShown(true);
        g.setCursorPosition(c * 1.5);
    }
    g.setCurrentCursor(1);
    g.setCursorColour(QColor(255, 0, 255));
    EXPECT_DOUBLE_EQ(g.CursorPosition(), 1.5);
    EXPECT_EQ(g.CursorColour(), QColor(255, 0, 255));
    // Markers are picked by index without being added first. Writing marker 0 between setting and
    // reading marker 2 shows that the two do not share a position.
    g.setMarkerIndex(2);
    g.setMarkerPosition(4.25);
    g.setMarkerIndex(0);
    g.setMarkerPosition(-1);
    g.setMarkerIndex(2);
    EXPECT_DOUBLE_EQ(g.MarkerPosition(), 4.25);
}

TEST(NTGraph, PointsDoNotRepaintAndRefreshBurstsRepaintOnce) {
    NTGraph g;
    g.resize(900, 300);
    g.show();
    QApplication::processEvents();
    // Taken after the pending events have run, so the paints caused by showing the graph do not
    // count.
    const int base = g.repaintCount();
    g.AddTrace();
    for (int i = 0; i < 20000; ++i) g.PlotPoint(i * 0.0125, std::sin(i * 0.01), 0);
    QApplication::processEvents();
    EXPECT_EQ(g.repaintCount(), base);
    for (int i = 0; i < 50; ++i) g.Refresh();
    // The repaint comes later, from the event loop, so the burst of requests can merge into one;
    // the wait gives it time to happen.
    QTest::qWait(50);
    EXPECT_EQ(g.repaintCount(), base + 1);
}

TEST(NTGraph, DraggingACursorReportsItAndDraggingThePlotPans) {
    NTGraph g;
    g.resize(600, 200);
    g.SetAxisRanges(0, 100, -1, 1);
    g.AddCursor();
    g.setCursorShown(true);
    // The first cursor cannot be dragged, so a move reported later must come from the second.
    g.setCursorDraggable(false, false);
    g.setCursorPosition(10);
    g.AddCursor();
    g.setCursorShown(true);
    g.setCursorDraggable(true, true);
    g.setCursorColour(QColor(255, 0, 0));
    g.setCursorPosition(50);
    g.show();
    g.replotNow();
    QApplication::processEvents();
    // The mouse events must go to the plot itself, taken here as the first child widget found. A
    // child placed ahead of it would receive the presses instead.
    QWidget* plot = g.findChildren<QWidget*>().value(0);
    ASSERT_NE(plot, nullptr);
    QSignalSpy moved(&g, &NTGraph::CursorMoved);
    QSignalSpy panned(&g, &NTGraph::Panned);

    // The draggable cursor's column is the red one.
    const QImage img = g.grab().toImage();
    int cursorX = -1;
    for (int x = 0; x < img.width() && cursorX < 0; ++x)
        if (img.pixelColor(x, img.height() / 2) == QColor(255, 0, 0)) cursorX = x;
    ASSERT_GT(cursorX, 0);
    // The column was found in the picture of the whole graph, while mouse events use the plot's
    // own coordinates.
    const QPoint at = plot->mapFrom(&g, QPoint(cursorX, img.height() / 2));
    QTest::mousePress(plot, Qt::LeftButton, {}, at);
    QTest::mouseMove(plot, at + QPoint(60, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, at + QPoint(60, 0));
    // Asserted rather than expected, because last() must not be called on an empty list.
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    // The plot is at most 600 pixels wide for 100 units, so 60 pixels are at least 10 units: from
    // 50 the cursor should reach about 60 or more, and 55 leaves a margin.
    EXPECT_GT(moved.last().at(1).toDouble(), 55);
    // A drag that takes hold of a cursor must not pan the plot as well.
    EXPECT_TRUE(panned.isEmpty());

    // Away from any draggable cursor the drag pans: the content follows the pointer.
    const QPoint empty = plot->mapFrom(&g, QPoint(img.width() / 6, img.height() / 2));
    QTest::mousePress(plot, Qt::LeftButton, {}, empty);
    QTest::mouseMove(plot, empty + QPoint(30, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, empty + QPoint(30, 0));
    ASSERT_FALSE(panned.isEmpty());
    double dx = 0;
    // One drag may be reported in several signals, so their shifts are added up before the
    // direction is judged.
    for (const auto& args : panned) dx += args.at(0).toDouble();
    EXPECT_GT(dx, 0);
}

// ---- caption, axis labels, number formats, log axis, grid and cursor styles ---------

namespace {

/// A shown graph of that size, drawn once.
struct ShownGraph {
    // Events are processed once after showing, so the first paint is over before a test counts
    // repaints or changes settings.
    explicit ShownGraph(int w = 600, int h = 300) {
        g.resize(w, h);
        g.show();
        QApplication::processEvents();
    }
    // Settings and points wait for a replot, so it is forced before the picture is taken.
    QImage draw() {
        g.replotNow();
        return g.grab().toImage();
    }
    NTGraph g;
};

/// Pixels of exactly that colour in the rectangle (clipped to the image).
int countColour(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    // Clipping keeps the look-ups inside the image. QRect's bottom and right are inclusive, hence
    // the <= in the loops, and a rectangle wholly outside becomes empty and counts 0.
    const QRect box = r.intersected(img.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (img.pixelColor(x, y) == c) ++n;
    return n;
}

} // namespace

// The scope replaces its trace on every sweep (several a second in Auto): the graph must not
// run out of trace indexes however long it runs, and the newest trace is drawn on top.
TEST(NTGraph, ATraceReplacedOnEverySweepNeverRunsTheGraphOutOfTracesAndIsDrawnOnTop) {
    ShownGraph s;
    NTGraph& g = s.g;
    g.SetAxisRanges(0, 10, -1, 1);
    const QColor live(200, 0, 0), reference(0, 0, 200);
    // Adds a line three pixels wide along y = 0 and returns its index. The lines differ in nothing
    // but colour, so whichever is drawn last covers the other.
    auto addFlatLine = [&](const QColor& colour) {
        g.AddTrace();
        g.setTraceColour(colour);
        g.setTraceWidth(3);
        // Read back after adding, since the new trace may have taken a freed slot rather than the
        // next number.
        const auto t = static_cast<std::int16_t>(g.CurrentTrace());
        g.PlotPoint(0, 0, t);
        g.PlotPoint(10, 0, t);
        return t;
    };
    std::int16_t liveTrace = addFlatLine(live);
    addFlatLine(reference); // drawn over the first live trace
    // 40,000 replacements are more than the 32,767 traces a graph can hold, so this passes only if
    // deleted slots are used again.
    for (int sweep = 0; sweep < 40000; ++sweep) {
        g.DeleteTrace(liveTrace);
        liveTrace = addFlatLine(live);
        ASSERT_GE(liveTrace, 0) << "sweep " << sweep;
    }
    EXPECT_EQ(g.TraceCount(), 2);
    // The same slot as the first live trace, but added last: on top of the reference.
    const QImage img = s.draw();
    EXPECT_GT(countColour(img, img.rect(), live), 100);
    // No reference pixel may show, which proves that drawing goes by when a trace was added: by
    // index, the reference in slot 1 would cover the live trace in slot 0.
    EXPECT_EQ(countColour(img, img.rect(), reference), 0);
}

TEST(NTGraph, NumberFormatsTakeOneNumericConversionAndNothingElse) {
    struct Case {
        const char* format;
        double value;
        const char* text; // nullptr: refused
    } cases[] = {
        {"%.3f", 1.23456, "1.235"},
        {"%.0f", 2.4, "2"},
        {"%.5f", 0.0001, "0.00010"},
        {"%6.1f", -3.14159, "  -3.1"},
        {"%+.2e", 12345.0, "+1.23e+04"},
        {"%g", 0.5, "0.5"},
        {"%d", 3.7, "4"},
        {"%i", -2.5, "-3"}, // halves away from zero
        {"%d", 1e300, "9223372036854775807"},
        {"%.1f Hz", 50.04, "50.0 Hz"},
        {"100%% at %.0f", 7.0, "100% at 7"},
        {"", 1.0, nullptr},
        {"abc", 1.0, nullptr},
        {"%s", 1.0, nullptr},
        {"%n", 1.0, nullptr},
        {"%.1f%.2f", 1.0, nullptr},
        {"%.1f %", 1.0, nullptr},
        {"%.123f", 1.0, nullptr},
        {"%999f", 1.0, nullptr},
        {"%lf", 1.0, nullptr},
        {"%", 1.0, nullptr},
    };
    for (const Case& c : cases) {
        // An empty result means the format was refused. The integer conversions round the value
        // first, so 3.7 gives 4, and 1e300 stops at the largest 64-bit integer.
        const std::optional<QString> got = NTGraph::formatNumber(QString::fromLatin1(c.format), c.value);
        if (!c.text) {
            EXPECT_FALSE(got.has_value()) << c.format;
        } else {
            // Must stop the test on failure, since the next line dereferences the result.
            ASSERT_TRUE(got.has_value()) << c.format;
            EXPECT_EQ(*got, QString::fromLatin1(c.text)) << c.format;
        }
    }
}

TEST(NTGraph, AxisNumbersFollowTheFormatAndTheNumberOfDivisions) {
    ShownGraph s;
    s.g.SetAxisRanges(0, 100, 0, 10);
    // Four divisions of 0 to 10 are 2.5 apart and give five labels, both ends included.
    s.g.setYGridNumber(4);
    s.g.setYNumberFormat(QStringLiteral("%.2f"));
    s.g.setXNumberFormat(QStringLiteral("%d ms"));
    s.draw();
    EXPECT_EQ(s.g.tickLabels(Qt::Vertical), (QStringList{"0.00", "2.50", "5.00", "7.50", "10.00"}));
    const QStringList x = s.g.tickLabels(Qt::Horizontal);
    // Guards front() below and keeps the loop from passing on an empty list.
    ASSERT_GE(x.size(), 3);
    for (const QString& label : x)
        EXPECT_TRUE(label.endsWith(QStringLiteral(" ms"))) << label.toStdString();
    EXPECT_EQ(x.front(), QStringLiteral("0 ms"));

    // A format the graph does not take, and 0 divisions, give the automatic axis back.
    ShownGraph plain;
    // This graph is given no format or division count, so its labels are the reference for the
    // automatic axis.
    plain.g.SetAxisRanges(0, 100, 0, 10);
    plain.draw();
    s.g.setYGridNumber(0);
    s.g.setYNumberFormat(QStringLiteral("%s"));
    s.g.setXNumberFormat(QString());
    s.draw();
    // The refused format is still stored and read back as set; it just does not reach the labels.
    EXPECT_EQ(s.g.YNumberFormat(), QStringLiteral("%s"));
    EXPECT_EQ(s.g.tickLabels(Qt::Vertical), plain.g.tickLabels(Qt::Vertical));
    EXPECT_EQ(s.g.tickLabels(Qt::Horizontal), plain.g.tickLabels(Qt::Horizontal));

    // A format too coarse for the range writes no ticks alike: the automatic numbers stand in.
    s.g.setYNumberFormat(QStringLiteral("%.0f"));
    // Between 0 and 0.1, "%.0f" would write the ticks below the top as 0.
    s.g.SetAxisRanges(0, 100, 0, 0.1);
    plain.g.SetAxisRanges(0, 100, 0, 0.1);
    s.draw();
    plain.draw();
    EXPECT_EQ(s.g.tickLabels(Qt::Vertical), plain.g.tickLabels(Qt::Vertical));
    // The format is still set, and over 0 to 200 it can tell the ticks apart again.
    s.g.SetAxisRanges(0, 100, 0, 200);
    s.draw();
    EXPECT_TRUE(s.g.tickLabels(Qt::Vertical).contains(QStringLiteral("100")));
}

TEST(NTGraph, ALogAxisTakesDecadesAndDrawsEachValueWhereItBelongs) {
    ShownGraph s;
    NTGraph& g = s.g;
    // Set before the ranges, because it decides how the y range is read: -4 to -1 now means 0.0001
    // to 0.1.
    g.setYLog(true);
    g.SetAxisRanges(0, 100, -4, -1); // exponents
    // Three divisions over three decades put a tick on each power of ten.
    g.setYGridNumber(3);
    g.setYNumberFormat(QStringLiteral("%.5f"));
    g.AddTrace();
    g.setTraceColour(QColor(255, 0, 0));
    // The exponent -2.5 is the middle of -4 and -1, so the line must fall halfway up the plot.
    // Points are given as plain values, not as exponents.
    const double mid = std::pow(10.0, -2.5);
    for (int i = 0; i <= 100; ++i)
        g.PlotPoint(i, mid, 0);
    // Values a log axis cannot show are left out, also as the only points of a trace.
    g.AddTrace();
    g.setTraceColour(QColor(0, 0, 255));
    g.PlotPoint(10, 0.0, 1);
    g.PlotPoint(20, -1.0, 1);
    const QImage img = s.draw();
    EXPECT_TRUE(g.YLog());
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    g.GetAxisRanges(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x1, 100);
    // The y range is reported the way it was set, in exponents.
    EXPECT_NEAR(y0, -4, 1e-12);
    EXPECT_NEAR(y1, -1, 1e-12);
    EXPECT_EQ(g.tickLabels(Qt::Vertical), (QStringList{"0.00010", "0.00100", "0.01000", "0.10000"}));

    // pixelOf takes values, so the ends are 1e-4 and 1e-1. Pixel rows count downwards, which makes
    // bottom the larger number.
    const double bottom = g.pixelOf(50, 1e-4).y(), top = g.pixelOf(50, 1e-1).y();
    ASSERT_GT(bottom - top, 100);
    // 1e-3 is one decade of three above the bottom, so a third of the way up.
    EXPECT_NEAR(g.pixelOf(50, 1e-3).y(), bottom + (top - bottom) / 3, 1.0);
    const int row = static_cast<int>(std::lround(g.pixelOf(50, mid).y()));
    EXPECT_NEAR(row, (top + bottom) / 2, 1.0);
    const int column = static_cast<int>(g.pixelOf(50, mid).x());
    // A box of 5 by 3 pixels allows for rounding in the row and the column.
    EXPECT_GT(countColour(img, QRect(column - 2, row - 1, 5, 3), QColor(255, 0, 0)), 0);
    // The blue trace holds just 0 and -1, which have no logarithm, so nothing blue may appear.
    EXPECT_EQ(countColour(img, img.rect(), QColor(0, 0, 255)), 0);

    // Back to linear: the range is taken as values again.
    g.setYLog(false);
    g.SetAxisRanges(0, 100, -1, 1);
    s.draw();
    EXPECT_NEAR(g.pixelOf(50, 0).y(), (g.pixelOf(50, -1).y() + g.pixelOf(50, 1).y()) / 2, 1.0);
}

TEST(NTGraph, CursorsAreVerticalLinesOrPointMarkersPlacedInXAndY) {
    ShownGraph s;
    NTGraph& g = s.g;
    g.SetAxisRanges(0, 100, -1, 1);
    const QColor green(0, 239, 0), magenta(255, 0, 255), blue(0, 0, 239);
    g.AddCursor();
    EXPECT_EQ(g.CursorStyle(), NTGraph::CursorVerticalLine);
    g.setCursorStyle(NTGraph::CursorPoint);
    g.setCursorColour(green);
    g.setCursorPosition(50);
    g.setCursorY(0.5);
    g.setCursorShown(true);
    g.AddCursor();
    g.setCursorStyle(NTGraph::CursorVerticalLine);
    g.setCursorColour(magenta);
    g.setCursorPosition(20);
    g.setCursorShown(true);
    g.AddCursor();
    g.setCursorStyle(NTGraph::CursorVerticalLine);
    g.setCursorColour(blue);
    g.setCursorPosition(80);
    // Given a position and a colour but left hidden, so blue in the picture would mean hidden
    // cursors are drawn.
    g.setCursorShown(false);
    g.setCurrentCursor(0);
    EXPECT_EQ(g.CursorStyle(), NTGraph::CursorPoint);
    EXPECT_DOUBLE_EQ(g.CursorY(), 0.5);
    const QImage img = s.draw();

    // The marker sits at (50, 0.5) and nowhere else in its column.
    const QPoint at = g.pixelOf(50, 0.5).toPoint();
    // A box of 17 by 17 pixels centred on the marker; the same box placed at -0.5 must be free of
    // green, which a vertical line would not leave it.
    EXPECT_GT(countColour(img, QRect(at - QPoint(8, 8), QSize(17, 17)), green), 6);
    const QPoint below = g.pixelOf(50, -0.5).toPoint();
    EXPECT_EQ(countColour(img, QRect(below - QPoint(8, 8), QSize(17, 17)), green), 0);
    // The line runs from the top of the plot to its bottom.
    const int x = g.pixelOf(20, 0).toPoint().x();
    const int top = g.pixelOf(20, 1).toPoint().y(), bottom = g.pixelOf(20, -1).toPoint().y();
    // The top and bottom quarters are checked separately, so a short line in the middle would
    // fail.
    EXPECT_GT(countColour(img, QRect(x - 1, top, 3, (bottom - top) / 4), magenta), 5);
    EXPECT_GT(countColour(img, QRect(x - 1, bottom - (bottom - top) / 4, 3, (bottom - top) / 4), magenta), 5);
    EXPECT_EQ(countColour(img, img.rect(), blue), 0); // hidden

    // On a log axis the marker follows the log scale.
    g.setYLog(true);
    g.SetAxisRanges(0, 100, -3, 0);
    g.setCurrentCursor(0);
    // The cursor's y is a value even on a log axis: 0.01 is exponent -2, a third of the way up
    // from -3 to 0.
    g.setCursorY(0.01);
    const QImage logImg = s.draw();
    const QPoint logAt = g.pixelOf(50, 0.01).toPoint();
    EXPECT_GT(countColour(logImg, QRect(logAt - QPoint(8, 8), QSize(17, 17)), green), 6);
}

TEST(NTGraph, ACaptionAndAxisLabelsTakeRoomOnlyWhileTheyHaveText) {
    ShownGraph s;
    NTGraph& g = s.g;
    g.SetAxisRanges(0, 10, 0, 1);
    s.draw();
    // The plot's corners without texts, kept as the reference for the shifts below and for the
    // return at the end.
    const QPointF topLeft = g.pixelOf(0, 1), bottomLeft = g.pixelOf(0, 0);
    g.setCaption(QStringLiteral("FFT: Target Bucket"));
    g.setXLabel(QStringLiteral("(Hz)"));
    g.setYLabel(QStringLiteral("counts"));
    s.draw();
    EXPECT_EQ(g.Caption(), QStringLiteral("FFT: Target Bucket"));
    EXPECT_EQ(g.XLabel(), QStringLiteral("(Hz)"));
    EXPECT_EQ(g.YLabel(), QStringLiteral("counts"));
    // Rows count downwards, so a caption that takes room at the top makes this y larger, while the
    // X label makes the bottom y smaller.
    EXPECT_GT(g.pixelOf(0, 1).y(), topLeft.y() + 5);    // the caption above
    EXPECT_LT(g.pixelOf(0, 0).y(), bottomLeft.y() - 5); // the X label below
    EXPECT_GT(g.pixelOf(0, 1).x(), topLeft.x() + 5);    // the Y label at the left
    g.setCaption(QString());
    g.setXLabel(QString());
    g.setYLabel(QString());
    s.draw();
    EXPECT_NEAR(g.pixelOf(0, 1).y(), topLeft.y(), 0.5);
    EXPECT_NEAR(g.pixelOf(0, 0).y(), bottomLeft.y(), 0.5);
    EXPECT_NEAR(g.pixelOf(0, 1).x(), topLeft.x(), 0.5);
}

TEST(NTGraph, AxisAndCursorSettingsWaitForRefreshLikePoints) {
    ShownGraph s;
    NTGraph& g = s.g;
    // Lets a repaint still pending from showing the graph finish before the count is taken.
    QTest::qWait(20);
    const int base = g.repaintCount();
    g.setCaption(QStringLiteral("Scope Data"));
    g.setXLabel(QStringLiteral("(ms)"));
    g.setYNumberFormat(QStringLiteral("%.1f"));
    g.setYLog(true);
    g.setYGridNumber(3);
    g.SetAxisRanges(0, 10, -4, -1);
    g.AddCursor();
    g.setCursorStyle(NTGraph::CursorPoint);
    g.setCursorY(1e-2);
    g.setCursorShown(true);
    QApplication::processEvents();
    EXPECT_EQ(g.repaintCount(), base);
    g.Refresh();
    g.Refresh();
    // Both requests come before the event loop runs again, so they must end in a single repaint.
    QTest::qWait(50);
    EXPECT_EQ(g.repaintCount(), base + 1);
}

TEST(NTGraph, PictureOfASpectrumOnALogAxis) {
    // A spectrum as the tuning monitors show one: two lines over a noise floor, three
    // decades, the marked line and a point on it.
    ShownGraph s(640, 320);
    NTGraph& g = s.g;
    g.setCaption(QStringLiteral("FFT of Scope Data"));
    g.setXLabel(QStringLiteral("(Hz)"));
    g.setYLabel(QStringLiteral("magnitude"));
    g.setXNumberFormat(QStringLiteral("%.0f"));
    g.setYNumberFormat(QStringLiteral("%.5f"));
    g.setYLog(true);
    g.AddTrace();
    g.setTraceColour(QColor(0, 100, 240));
    // The bins are 1.953125 apart, so bin 256 lands on 500, the end of the x axis.
    const double binHz = 1000.0 / 512;
    for (int k = 1; k <= 256; ++k) {
        const double f = k * binHz;
        // The floor swings between 0.0001 and 0.0003, so it stays above zero and on the log axis.
        // The peaks add 0.05 at 100 and 0.025 at 200, and each falls to half its height 3 away
        // from its centre.
        const double a = 2e-4 * (1.0 + 0.5 * std::sin(k * 1.7)) + 0.05 / (1.0 + std::pow((f - 100) / 3, 2)) +
                         0.025 / (1.0 + std::pow((f - 200) / 3, 2));
        g.PlotPoint(f, a, 0);
    }
    g.SetAxisRanges(0, 500, -4, -1);
    g.setYGridNumber(3);
    g.AddCursor();
    g.setCursorStyle(NTGraph::CursorVerticalLine);
    g.setCursorColour(QColor(239, 0, 0));
    g.setCursorPosition(100);
    g.setCursorShown(true);
    g.AddCursor();
    g.setCursorStyle(NTGraph::CursorPoint);
    g.setCursorColour(QColor(0, 160, 0));
    g.setCursorPosition(200);
    // The height of the second peak, so the marker sits at its tip.
    g.setCursorY(0.025);
    g.setCursorShown(true);
    s.draw();
    EXPECT_EQ(g.tickLabels(Qt::Vertical).size(), 4);
    EXPECT_TRUE(g.grab().save(testsupport::screenPath(QStringLiteral("ntgraph-log-axis"))));
}

// ---- an unchanged redraw puts down the traces as drawn; every change shows at once ---

namespace {

/// Two wide traces of 2,000 points and one thin one on fixed axes.
void plotThreeTraces(NTGraph& g) {
    g.SetAxisRanges(0, 2000, -1.2, 1.2);
    const QColor colours[] = {QColor(200, 30, 30), QColor(30, 30, 200), QColor(20, 140, 20)};
    for (int t = 0; t < 3; ++t) {
        g.AddTrace();
        g.setTraceColour(colours[t]);
        // The third trace is one pixel wide and the others two, so the redraw test covers thin and
        // wide lines.
        g.setTraceWidth(t == 2 ? 1 : 2);
        for (int i = 0; i < 2000; ++i)
            g.PlotPoint(i, std::sin(i * 0.01 * (t + 1)) * (1.0 - 0.3 * t), static_cast<std::int16_t>(t));
    }
}

// Has the same axes, number of traces and points per trace as plotThreeTraces but different
// curves, so a redraw that judged by sizes alone would wrongly show the old lines.
controls::GraphPlot otherPlot() {
    controls::GraphPlot p;
    p.ranges = {0, 2000, -1.2, 1.2};
    for (int t = 0; t < 3; ++t) {
        // The reference is used up before the next addTrace, so it does not matter whether adding
        // a trace moves the earlier ones.
        auto& tr = p.addTrace(t == 1 ? QColor(30, 30, 200) : QColor(200, 30, 30), 2);
        for (int i = 0; i < 2000; ++i) tr.points.emplace_back(i, std::cos(i * 0.02 * (t + 1)) * 0.5);
    }
    return p;
}

} // namespace

TEST(NTGraph, AnUnchangedRedrawShowsTheSameTracesAndEveryChangeShowsAtOnce) {
    {
        ShownGraph a;
        plotThreeTraces(a.g);
        const QImage first = a.draw(); // lines walked
        EXPECT_EQ(a.draw(), first);    // nothing changed since: drawn again from what the last drawing kept
        EXPECT_EQ(a.draw(), first);
    }
    struct Case {
        const char* change;
        std::function<void(NTGraph&)> apply;
    };
    // Each case makes one kind of change, and the changes run through the public calls, so the
    // graph itself has to notice that its kept drawing no longer fits.
    const Case cases[] = {
        {"a point added", [](NTGraph& g) { g.PlotPoint(1000, 1.1, 1); }},
        {"a colour", [](NTGraph& g) { g.setCurrentTrace(0); g.setTraceColour(QColor(250, 160, 0)); }},
        {"a width", [](NTGraph& g) { g.setCurrentTrace(2); g.setTraceWidth(3); }},
        {"a dashed line", [](NTGraph& g) { g.setCurrentTrace(1); g.setTraceMode(2); }},
        {"point markers", [](NTGraph& g) { g.setCurrentTrace(2); g.setTraceMarkers(1); }},
        {"a trace hidden", [](NTGraph& g) { g.setCurrentTrace(1); g.setTraceShown(false); }},
        {"a trace deleted", [](NTGraph& g) { g.DeleteTrace(0); }},
        {"the axes", [](NTGraph& g) { g.SetAxisRanges(-500, 1500, -2, 2); }},
        {"a new plot of the same size", [](NTGraph& g) { g.showPlot(otherPlot()); }},
        {"a translucent colour", [](NTGraph& g) { g.setCurrentTrace(0); g.setTraceColour(QColor(0, 0, 0, 90)); }},
        {"the size", [](NTGraph& g) { g.resize(500, 260); QApplication::processEvents(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        ShownGraph changed;
        plotThreeTraces(changed.g);
        changed.draw();
        changed.draw(); // unchanged: the traces as drawn are kept
        c.apply(changed.g);
        // The fresh graph gets the same points and the same change before its traces are first
        // drawn, so it has no earlier drawing of them to reuse and serves as the reference.
        ShownGraph fresh;
        plotThreeTraces(fresh.g);
        c.apply(fresh.g);
        // Whole pictures are compared, so one pixel left over from the drawing before the change
        // fails the case.
        EXPECT_EQ(changed.draw(), fresh.draw());
    }
}
