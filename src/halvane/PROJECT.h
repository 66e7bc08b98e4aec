#pragma once
// The program's entry procedure and the module-wide state it sets up for the
// rest of the program (the program-wide constants are in foundation/ProductInfo.h).

#include "halvane/foundation/ProductInfo.h"
#include "halvane/main/ToolWindowRegistry.h"

class QString;

namespace netlib {
class NetLib;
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

/// Releases what Main created, after the main window has gone (end of the program).
void Shutdown();

/// The network object Main created (null before Main or after Shutdown).
netlib::NetLib* NetworkObject();

} // namespace PROJECT

} // namespace halvane
