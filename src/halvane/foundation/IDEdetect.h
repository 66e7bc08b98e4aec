#pragma once
// Whether the program runs inside its development environment: never, for the
// delivered program, so callers never take their development branches.

namespace halvane::IDEdetect {

bool InIDE();

} // namespace halvane::IDEdetect

// Code outside this folder still names it unqualified through this until it has a namespace of its own.
namespace IDEdetect = halvane::IDEdetect;