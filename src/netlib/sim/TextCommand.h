#pragma once
// The raw text commands a simulated node understands (grammar: README.md,
// "Text commands"). The node's SimNode::textCommand handles the wire (reachability,
// time-out, log); interpret() gives the reply of one command the node received.

#include <QtCore/QString>

namespace netlib::sim {

class SimNode;

namespace TextCommand {

/// The codes the motors' firmware checks before it starts its boot loader.
inline constexpr char BootCodeA[] = "~BT1";       // 4 characters
inline constexpr char BootCodeB[] = "~BOOTLDR~2"; // 10 characters
inline constexpr char BootCodeC[] = "~BOOT~3";    // 7 characters

/// What a received command asks the node.
struct Reply {
    bool known = true; ///< false: the node does not know the command (error text in text)
    QString text;      ///< the reply, or the error description
    bool startBootLoader = false;
};

/// The reply of node to command (the command trimmed; letters in any case). A write
/// command ("P n v") changes the node's parameter.
Reply interpret(SimNode& node, const QString& command);

} // namespace TextCommand
} // namespace netlib::sim
