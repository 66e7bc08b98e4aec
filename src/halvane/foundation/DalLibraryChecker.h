#pragma once
// Checks, before anything else runs, that one object of each outside library
// the program needs can be created.

#include <QtCore/QString>
#include <memory>

namespace netlib {
class NetLib;
}

namespace halvane::DalLibraryChecker {

/// Creates one object of each library in a fixed order and releases them again.
/// Returns an empty text when all could be created; otherwise stops at the first
/// failure and returns its library's description, CR LF, "Err=" and the error's
/// description.
QString CheckLibraries();

/// Creates the network library's application object. On failure returns null and
/// sets message to what start-up shows: the library's own reason when it gave one
/// (a scenario file it could not read: file, place and fault), else product, a
/// blank and string 4078.
std::unique_ptr<netlib::NetLib> CreateNetworkObject(const QString& product, QString& message);

} // namespace halvane::DalLibraryChecker

