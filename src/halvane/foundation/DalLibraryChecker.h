#pragma once
// Checks, before anything else runs, that one object of each outside library
// the program needs can be created.

#include <QtCore/QString>

namespace halvane::DalLibraryChecker {

/// Creates one object of each library in a fixed order and releases them again.
/// Returns an empty text when all could be created; otherwise stops at the first
/// failure and returns its library's description, CR LF, "Err=" and the error's
/// description.
QString CheckLibraries();

} // namespace halvane::DalLibraryChecker

// Code outside this folder still names it unqualified through this until it has a namespace of its own.
namespace DalLibraryChecker = halvane::DalLibraryChecker;