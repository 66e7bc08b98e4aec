#include "panels/scope/ScopePlaceholder.h"

ScopePlaceholder::ScopePlaceholder(QWidget* parent)
    : uitools::UnavailableNotice(QStringLiteral("The scope is not available in this version."), parent) {
}
