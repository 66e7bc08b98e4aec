#include "panels/template/TemplatePanelSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

#include "common/ResCaptions.h"
#include "common/Twips.h"
#include "common/StringTable.h"

#ifndef DALQRMTEMPLATE_VERSION_MAJOR
#define DALQRMTEMPLATE_VERSION_MAJOR 1
#define DALQRMTEMPLATE_VERSION_MINOR 0
#define DALQRMTEMPLATE_VERSION_PATCH 0
#endif

namespace panels::templatepanel {

QRect twipsRect(int left, int top, int width, int height) {
    return QRect(Twips::toPixelsX(left), Twips::toPixelsY(top), Twips::toPixelsX(width), Twips::toPixelsY(height));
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

} // namespace panels::templatepanel
