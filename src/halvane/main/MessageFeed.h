#pragma once
// The program's message log as the parts that write to it see it: one
// timestamped line per message. The driver-event feed implements it; tests
// record it.

#include <QtCore/QString>

namespace halvane {

class MessageFeed {
public:
    virtual ~MessageFeed() = default;
    /// One line of the message log.
    virtual void AddMessage(const QString& text) = 0;
};

} // namespace halvane
