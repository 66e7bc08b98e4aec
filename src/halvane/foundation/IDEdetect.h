#pragma once
// Whether the program runs inside its development environment: never, for the
// delivered program, so callers never take their development branches.

namespace halvane::IDEdetect {

bool InIDE();

} // namespace halvane::IDEdetect
