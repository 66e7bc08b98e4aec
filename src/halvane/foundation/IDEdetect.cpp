#include "halvane/foundation/IDEdetect.h"

namespace IDEdetect {

bool InIDE() {
    return false;
}

} // namespace IDEdetect
