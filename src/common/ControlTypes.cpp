/*
 * Maps an object to the type name by which the program tells controls apart. TypeName tries three
 * sources in turn: the class information, the chain of Qt base-class tests in qtControlName, and
 * the bare class name. An empty string from qtControlName is the signal to go on to the last
 * source, so that function must not return one for a widget it does recognise.
 */
#include "common/ControlTypes.h"

#include <QtCore/QMetaClassInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace common::ControlTypes {

namespace {
QString qtControlName(const QObject* o) {
    if (qobject_cast<const QAction*>(o) || qobject_cast<const QMenu*>(o)) return QStringLiteral("Menu");
    // Has to come before the text box test: QTextBrowser derives from QTextEdit and would
    // otherwise be named TextBox.
    if (qobject_cast<const QTextBrowser*>(o)) return QStringLiteral("RichTextBox");
    if (qobject_cast<const QLineEdit*>(o) || qobject_cast<const QTextEdit*>(o) ||
        qobject_cast<const QPlainTextEdit*>(o))
        return QStringLiteral("TextBox");
    if (qobject_cast<const QLabel*>(o)) return QStringLiteral("Label");
    if (qobject_cast<const QGroupBox*>(o)) return QStringLiteral("Frame");
    if (qobject_cast<const QCheckBox*>(o)) return QStringLiteral("CheckBox");
    if (qobject_cast<const QRadioButton*>(o)) return QStringLiteral("OptionButton");
    if (qobject_cast<const QPushButton*>(o) || qobject_cast<const QToolButton*>(o))
        return QStringLiteral("CommandButton");
    if (qobject_cast<const QComboBox*>(o)) return QStringLiteral("ComboBox");
    if (qobject_cast<const QTabWidget*>(o)) return QStringLiteral("SSTab");
    // The bar inside a QTabWidget belongs to a widget that already answers SSTab, so it falls
    // through and ends with its class name.
    if (qobject_cast<const QTabBar*>(o) && !qobject_cast<const QTabWidget*>(o->parent()))
        return QStringLiteral("SSTab");
    if (qobject_cast<const QToolBar*>(o)) return QStringLiteral("Toolbar");
    if (qobject_cast<const QStatusBar*>(o)) return QStringLiteral("StatusBar");
    if (qobject_cast<const QTimer*>(o)) return QStringLiteral("Timer");
    if (qobject_cast<const QListView*>(o)) return QStringLiteral("ListBox");
    if (qobject_cast<const QSlider*>(o)) return QStringLiteral("Slider");
    if (qobject_cast<const QScrollBar*>(o)) return QStringLiteral("ScrollBar");
    // Compares the exact class. A qobject_cast to QFrame would also accept the many widgets
    // derived from it, such as QTableView.
    if (o->metaObject() == &QFrame::staticMetaObject) return QStringLiteral("Frame");
    return QString();
}
} // namespace

QString TypeName(const QObject* object) {
    if (!object) return QStringLiteral("Nothing");
    const QMetaObject* mo = object->metaObject();
    // The search covers the base classes too, nearest declaration first.
    const int info = mo->indexOfClassInfo("TypeName");
    if (info >= 0) return QString::fromLatin1(mo->classInfo(info).value());
    const QString qt = qtControlName(object);
    if (!qt.isEmpty()) return qt;
    QString name = QString::fromLatin1(mo->className());
    const qsizetype colon = name.lastIndexOf(QLatin1String("::"));
    // Skips both colons: in "a::b::Foo" the last pair starts at 4, and mid(6) leaves "Foo".
    if (colon >= 0) name = name.mid(colon + 2);
    return name;
}

} // namespace common::ControlTypes
