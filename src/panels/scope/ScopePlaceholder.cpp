/*
 * Builds the notice widget by handing a fixed text to its base.
 */
#include "panels/scope/ScopePlaceholder.h"

namespace panels {

ScopePlaceholder::ScopePlaceholder(QWidget* parent)
    : uitools::UnavailableNotice(QStringLiteral("The scope is not available in this version."), parent) {
}

} // namespace panels
