#pragma once
// The program's entry procedure and the module-wide state it sets up for the
// rest of the program (the program-wide constants are in foundation/ProductInfo.h).

#include "halvane/foundation/ProductInfo.h"
#include "halvane/main/ToolWindowRegistry.h"

class QString;

namespace netlib {
class NetLib;
class XmlRegStore;
}

namespace halvane {

namespace PROJECT {

/// Starts the program: checks the outside libraries, refuses a second copy,
/// opens the settings store, creates the network object, reads commandLine
/// (the text after the program's name) and creates and shows the main window.
/// Returns true when the main window runs; false when the program ends.
bool Main(const QString& commandLine);
/// The same with the windows of windows (Main gives productionRegistry(); a test
/// gives one whose modal handler plays the user).
bool Main(const QString& commandLine, ToolWindowRegistry windows);

/// What saves of a copy that was killed left (Main calls it once it holds the single-instance lock):
/// beside the settings file (store; null: none) and the registry's files, removed on the worker that
/// writes that file; beside the user's files the journal of saves in progress names, on the shared
/// file worker, where every save of a user's file runs. Each runs before any write of its file
/// handed to that worker after this call; nothing waits for it.
void RemoveInterruptedSaves(netlib::XmlRegStore* store);

/// Releases what Main created, after the main window has gone (end of the program).
void Shutdown();

/// The network object Main created (null before Main or after Shutdown).
netlib::NetLib* NetworkObject();

} // namespace PROJECT

} // namespace halvane
