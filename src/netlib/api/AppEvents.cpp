/*
 * Constructs the event object, handing its parent on to NetObject.
 */
#include "netlib/api/AppEvents.h"

namespace netlib {

AppEvents::AppEvents(QObject* parent) : NetObject(parent) {
}

} // namespace netlib
