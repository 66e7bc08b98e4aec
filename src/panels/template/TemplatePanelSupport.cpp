#include "panels/template/TemplatePanelSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

#include "common/ResCaptions.h"
#include "common/StringTable.h"

#ifndef DALQRMTEMPLATE_VERSION_MAJOR
#define DALQRMTEMPLATE_VERSION_MAJOR 1
#define DALQRMTEMPLATE_VERSION_MINOR 0
#define DALQRMTEMPLATE_VERSION_PATCH 0
#endif

namespace templatepanel {

int twipsToPixels(int twips) {
    double dpi = 96.0;
    if (auto* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInch();
    return qRound(twips / 15.0 * dpi / 96.0);
}

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QPixmap panelPicture(const QSize& size) {
    QPixmap pm(size.isValid() && !size.isEmpty() ? size : QSize(1, 1));
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), pm.height());
    g.setColorAt(0.0, QColor(236, 240, 246));
    g.setColorAt(1.0, QColor(206, 214, 228));
    p.fillRect(pm.rect(), g);
    return pm;
}

QString tableText(int id) {
    return LoadResString(id);
}

void localizeChildren(QWidget* panel) {
    ResCaptions::LocalizeForm(panel);
}

QString ControlVersionStr() {
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return QStringLiteral("%1.%2.%3\r\n%4\\DalQrmTemplate")
        .arg(DALQRMTEMPLATE_VERSION_MAJOR)
        .arg(DALQRMTEMPLATE_VERSION_MINOR)
        .arg(DALQRMTEMPLATE_VERSION_PATCH)
        .arg(folder);
}

} // namespace templatepanel
