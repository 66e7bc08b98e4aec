#pragma once
// The main window's trace and the message log as two lists, for tests of the
// main window's collaborators.

#include "halvane/main/MainTrace.h"
#include "halvane/main/MessageFeed.h"

#include <QtCore/QStringList>

class RecordingLog : public halvane::MainTrace, public halvane::MessageFeed {
public:
    void AddMessage(const QString& text) override { messages << text; }
    void TraceLine(const QString& text, int) override { traces << text; }

    QStringList messages;
    QStringList traces;
};
