#pragma once
// The debugger output: one line of text at a time, written to the standard
// error stream. Tests install a sink to see the lines instead. Any thread may write a
// line (a log's worker says its failure): one line at a time reaches the sink.

#include <QtCore/QString>
#include <functional>

namespace platform::DebugOutput {

using Sink = std::function<void(const QString& line)>;

/// Sends one line (without its line break) to the debugger output.
void write(const QString& line);

/// Replaces the standard error stream by sink; an empty sink restores it.
void setSink(Sink sink);

} // namespace platform::DebugOutput
