#pragma once
// The main window's message log and trace as two lists, for tests of the
// main window's collaborators.

#include "halvane/main/MainLog.h"

#include <QtCore/QStringList>

class RecordingLog : public halvane::MainLog {
public:
    void AddMessage(const QString& text) override { messages << text; }
    void TraceLine(const QString& text, int) override { traces << text; }

    QStringList messages;
    QStringList traces;
};
