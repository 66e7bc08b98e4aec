#pragma once
// The system's application event log. An entry is a line of the local date and
// time, the kind ("Error", "Warning", "Information"), the source and the text,
// appended to <common application data>/Dalvor/ApplicationEvents.log and also
// sent to the debugger output. Writing an entry never fails nor holds the caller:
// the entry is added to the file on the log worker (platform::LogAppender), in the
// order reported; a file that cannot be written is said once on the debugger output
// (not once per entry), and again only after it was written in between.

#include <QtCore/QString>

namespace platform::AppEventLog {

enum class Kind { Error, Warning, Information };

void report(Kind kind, const QString& source, const QString& text);

/// The file the entries go to.
QString path();

} // namespace platform::AppEventLog
