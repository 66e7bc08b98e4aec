// The one helper for a statement whose failure must not stop the caller: what it
// swallows, what it traces and where, what an onError gets, and what it lets through.

#include "netlib/api/SkipFailure.h"
#include "netlib/api/OutsideError.h"
#include "platform/DebugOutput.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

/// The debugger output's lines while it lives.
struct TraceLines {
    TraceLines() {
        platform::DebugOutput::setSink([this](const QString& line) { lines << line; });
    }
    ~TraceLines() { platform::DebugOutput::setSink({}); }
    QStringList lines;
};

/// Not a std::exception: a signal of another kind (a script's stop) must pass through.
struct StopSignal {};

TEST(SkipFailure, SwallowsAndTracesTheFailureWithThePlaceOfTheStatement) {
    const struct {
        const char* what;
        std::function<void()> statement;
        QString traced; ///< the end of the trace line ("" nothing traced)
    } cases[] = {
        {"runs to its end", [] {}, {}},
        {"network error",
         [] {
             throw netlib::OutsideError(0x80040202, QStringLiteral("nodeZorbMotor:Param"),
                                        QStringLiteral("Parameter not found"));
         },
         QStringLiteral(": 0x80040202 nodeZorbMotor:Param: Parameter not found")},
        {"other error", [] { throw std::runtime_error("out of range"); }, QStringLiteral(": out of range")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TraceLines trace;
        const int line = __LINE__ + 1;
        const bool ran = netlib::skipFailure(c.statement);
        EXPECT_EQ(ran, c.traced.isEmpty());
        if (c.traced.isEmpty()) {
            EXPECT_TRUE(trace.lines.isEmpty());
            continue;
        }
        ASSERT_EQ(trace.lines.size(), 1);
        EXPECT_EQ(trace.lines[0], QStringLiteral("Skipped at SkipFailureTest.cpp:%1").arg(line) + c.traced);
    }
}

TEST(SkipFailure, AnOnErrorGetsTheDescriptionAndNothingIsTraced) {
    TraceLines trace;
    QStringList got;
    const auto onError = [&](const QString& d) { got << d; };
    EXPECT_TRUE(netlib::skipFailure([] {}, onError));
    EXPECT_FALSE(netlib::skipFailure(
        [] {
            throw netlib::OutsideError(438, QStringLiteral("frmX:Caller"),
                                       QStringLiteral("Object doesn't support this property or method"));
        },
        onError));
    EXPECT_FALSE(netlib::skipFailure([] { throw std::runtime_error("no settings store"); }, onError));
    EXPECT_EQ(got, (QStringList{QStringLiteral("Object doesn't support this property or method"),
                                QStringLiteral("no settings store")}));
    EXPECT_TRUE(trace.lines.isEmpty());
}

TEST(SkipFailure, WhatIsNoErrorPassesThrough) {
    TraceLines trace;
    EXPECT_THROW(netlib::skipFailure([] { throw StopSignal{}; }), StopSignal);
    EXPECT_THROW(netlib::skipFailure([] { throw StopSignal{}; }, [](const QString&) {}), StopSignal);
    EXPECT_TRUE(trace.lines.isEmpty());
}

} // namespace

namespace {

TEST(SkipFailure, TheFailureBeingHandledIsDescribedAsAnOnErrorGetsIt) {
    const auto describedInCatch = [](const std::function<void()>& raise) {
        try {
            raise();
        } catch (...) {
            return netlib::currentFailureDescription();
        }
        return QString();
    };
    EXPECT_EQ(describedInCatch(
                  [] { throw netlib::OutsideError(5, QStringLiteral("X:Y"), QStringLiteral("refused")); }),
              QStringLiteral("refused"));
    EXPECT_EQ(describedInCatch([] { throw std::runtime_error("no store"); }), QStringLiteral("no store"));
    EXPECT_EQ(describedInCatch([] { throw StopSignal{}; }), QStringLiteral("unknown error"));
}

} // namespace
