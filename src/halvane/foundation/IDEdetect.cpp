/*
 * Gives a fixed answer; nothing is probed at run time.
 */
#include "halvane/foundation/IDEdetect.h"

namespace halvane::IDEdetect {

bool InIDE() {
    return false;
}

} // namespace halvane::IDEdetect
