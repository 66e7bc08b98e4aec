#pragma once
// A script host for tests: collects Print lines, and Sleep advances a hand-stepped
// clock (calling an optional hook per slice) instead of waiting.

#include "script/Engine.h"

#include <functional>

struct ScriptTestHost : script::ScriptHost {
    QStringList lines;
    double clockMs = 0;
    int processCalls = 0;
    std::function<void(int)> onSleep;
    std::function<void()> onProcess;

    void print(const QString& line) override { lines.append(line); }
    void processMessages() override {
        ++processCalls;
        if (onProcess)
            onProcess();
    }
    void sleep(int ms) override {
        clockMs += ms;
        if (onSleep)
            onSleep(ms);
    }
    double secondsSinceMidnight() const override { return clockMs / 1000.0; }
};

#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
