#pragma once
// The type name of a control or window: the one way the program tells controls
// apart by type (the caption localiser, the input-control test, the enabling
// rules and the window-placement key all use it). The rule, first match wins:
//
//  1. A class that declares Q_CLASSINFO("TypeName", "...") reports that name, and
//     so do its subclasses unless they declare their own. Every stand-in control
//     that derives from a Qt widget declares its name this way, e.g.
//         class nTextBox : public QLineEdit { Q_OBJECT Q_CLASSINFO("TypeName", "nTextBox") ... };
//  2. Qt's own widgets report the name of the control they stand for:
//         QAction, QMenu -> "Menu"          QLabel -> "Label"
//         QGroupBox, a plain QFrame -> "Frame"
//         QPushButton, QToolButton -> "CommandButton"
//         QCheckBox -> "CheckBox"           QRadioButton -> "OptionButton"
//         QLineEdit, QTextEdit, QPlainTextEdit -> "TextBox"
//         QTextBrowser -> "RichTextBox"     QComboBox -> "ComboBox"
//         QTabWidget, a QTabBar outside a QTabWidget -> "SSTab"
//         QToolBar -> "Toolbar"             QStatusBar -> "StatusBar"
//         QTimer -> "Timer"                 QListWidget/QListView -> "ListBox"
//         QSlider -> "Slider"               QScrollBar -> "ScrollBar"
//     (subclasses of these without a TypeName of their own report the same).
//  3. Any other class reports its own class name without namespace, so a window
//     class frmHomingSetup reports "frmHomingSetup".

#include <QtCore/QString>

class QObject;

namespace common::ControlTypes {

QString TypeName(const QObject* object);

} // namespace common::ControlTypes
