/*
 * Rethrows the exception being handled to read its text; call it only inside a catch block, else
 * the throw terminates.
 */
#include "halvane/main/mainwin.h"

namespace halvane {

namespace mainwin {

QString currentErrorText() {
    try {
        throw;
    } catch (const netlib::OutsideError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace mainwin

} // namespace halvane
