// The graph control: trace and cursor bookkeeping, point look-ups, repaints only
// on request, and the drag gestures (cursor drag, pan) with their signals.

#include "TestPaths.h"
#include "controls/NTGraph.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using controls::NTGraph;

TEST(NTGraph, TracesCountInCreationOrderAndKeepTheirIndexWhenOthersGo) {
    NTGraph g;
    g.AddTrace();
    g.AddTrace();
    g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 2);
    g.DeleteTrace(1);
    g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 3); // no renumbering, no reuse
    g.PlotPoint(0, 1, 2);
    g.PlotPoint(1, 2, 2);
    g.PlotPoint(5, 5, 1); // a deleted trace takes nothing
    EXPECT_EQ(g.PointCount(2), 2);
    EXPECT_EQ(g.PointCount(1), 0);
    g.ClearTraces();
    EXPECT_EQ(g.TraceCount(), 0);
    g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 0);
}

TEST(NTGraph, AFullGraphAddsNoTraceAndLeavesTheLastOneAlone) {
    NTGraph g;
    for (int i = 0; i < 32767; ++i) g.AddTrace();
    EXPECT_EQ(g.CurrentTrace(), 32766);
    g.setTraceName(QStringLiteral("last"));
    g.AddTrace();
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
    g.AddTrace();
    g.setTraceName(QStringLiteral("Ref0"));
    g.setCurrentTrace(0);
    EXPECT_EQ(g.TraceName(), QStringLiteral("MainValue"));
    EXPECT_EQ(g.TraceColour(), QColor(40, 127, 40));
    EXPECT_DOUBLE_EQ(g.TraceWidth(), 6.5);
    EXPECT_EQ(g.TraceMode(), 2);
    EXPECT_EQ(g.TraceMarkers(), 1);
    g.setTraceWidth(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(g.TraceWidth(), 6.5);
    // Setting properties with no valid current trace is harmless.
    g.setCurrentTrace(77);
    g.setTraceName(QStringLiteral("x"));
    EXPECT_EQ(g.TraceName(), QString());
}

TEST(NTGraph, GetTraceValueAnswersOnlyForExistingPoints) {
    NTGraph g;
    g.AddTrace();
    for (int i = 0; i < 5; ++i) g.PlotPoint(i * 0.125, i * 0.1, 0);
    g.PlotPoint(std::numeric_limits<double>::quiet_NaN(), 1, 0); // refused
    struct Case {
        long index;
        bool found;
        double value;
    } cases[] = {{0, true, 0.0}, {4, true, 0.4}, {5, false, -7}, {-1, false, -7}};
    for (const Case& c : cases) {
        double v = -7;
        long i = c.index;
        EXPECT_EQ(g.GetTraceValue(v, i, 0), c.found) << c.index;
        EXPECT_NEAR(v, c.value, 1e-12) << c.index;
    }
    double v = 0;
    long i = 0;
    EXPECT_FALSE(g.GetTraceValue(v, i, 3));
}

TEST(NTGraph, CursorsAndMarkersKeepTheirSettings) {
    NTGraph g;
    for (int c = 0; c < 3; ++c) {
        g.AddCursor();
        g.setCursorShown(true);
        g.setCursorPosition(c * 1.5);
    }
    g.setCurrentCursor(1);
    g.setCursorColour(QColor(255, 0, 255));
    EXPECT_DOUBLE_EQ(g.CursorPosition(), 1.5);
    EXPECT_EQ(g.CursorColour(), QColor(255, 0, 255));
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
    const int base = g.repaintCount();
    g.AddTrace();
    for (int i = 0; i < 20000; ++i) g.PlotPoint(i * 0.0125, std::sin(i * 0.01), 0);
    QApplication::processEvents();
    EXPECT_EQ(g.repaintCount(), base);
    for (int i = 0; i < 50; ++i) g.Refresh();
    QTest::qWait(50);
    EXPECT_EQ(g.repaintCount(), base + 1);
}

TEST(NTGraph, DraggingACursorReportsItAndDraggingThePlotPans) {
    NTGraph g;
    g.resize(600, 200);
    g.SetAxisRanges(0, 100, -1, 1);
    g.AddCursor();
    g.setCursorShown(true);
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
    const QPoint at = plot->mapFrom(&g, QPoint(cursorX, img.height() / 2));
    QTest::mousePress(plot, Qt::LeftButton, {}, at);
    QTest::mouseMove(plot, at + QPoint(60, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, at + QPoint(60, 0));
    ASSERT_FALSE(moved.isEmpty());
    EXPECT_EQ(moved.last().at(0).toInt(), 1);
    EXPECT_GT(moved.last().at(1).toDouble(), 55);
    EXPECT_TRUE(panned.isEmpty());

    // Away from any draggable cursor the drag pans: the content follows the pointer.
    const QPoint empty = plot->mapFrom(&g, QPoint(img.width() / 6, img.height() / 2));
    QTest::mousePress(plot, Qt::LeftButton, {}, empty);
    QTest::mouseMove(plot, empty + QPoint(30, 0));
    QTest::mouseRelease(plot, Qt::LeftButton, {}, empty + QPoint(30, 0));
    ASSERT_FALSE(panned.isEmpty());
    double dx = 0;
    for (const auto& args : panned) dx += args.at(0).toDouble();
    EXPECT_GT(dx, 0);
}
