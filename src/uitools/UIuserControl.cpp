/*
 * Finds a window's attach interface by run-time cross-cast; null gives null.
 */
#include "uitools/UIuserControl.h"

#include <QtCore/QObject>

namespace uitools {

UIuserControl* UIRef(QObject* window) { return dynamic_cast<UIuserControl*>(window); }

} // namespace uitools
