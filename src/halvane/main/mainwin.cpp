#include "halvane/main/mainwin.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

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

int twipsToPixels(double twips) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return qRound(twips / 15.0 * dpi / 96.0);
}

double pixelsToTwips(int pixels) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return pixels * 15.0 * 96.0 / dpi;
}

} // namespace mainwin
