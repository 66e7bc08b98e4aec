#pragma once
// Captions from the string table. A text stored in the design of a window may
// begin with a code: a colon, four or five digits and a colon (":18003:&OK");
// ResolveResCaption replaces such a text by the string table's text of that id
// (the design text after the code is dropped) and leaves every other text, and a
// code whose id the table lacks, unchanged. LocalizeForm applies it to a window's
// title and to the texts of its controls, chosen by type name
// (ControlTypes::TypeName):
//
//   Menu (QMenu, QAction)                              Caption
//   Label, Frame, CommandButton, SSFrame, CheckBox, OptionButton, RadioEditor,
//   LEDcontrol, SSPanel, Form, ParamRadioEditor        Caption, ToolTipText
//   ParamEditor                                        UserDescription, UserUnit
//   ParamRadioGrpEditor                                Caption, BitCaptions, ToolTipText
//   OutputIO, DisplayBoxCtl, ARProgressBar             Caption, ToolTipText
//   Toolbar                                            each action's Caption, ToolTipText
//   SmartUI                                            Caption, ToolTipText, then each of its
//                                                      actions' Caption, ToolTipText
//   nTextBox                                           text, ToolTipText
//   SSTab (QTabWidget, QTabBar)                        every tab's text
//   SftTabs                                            every tab's text, its words on lines of their own
//   NTGraph                                            ToolTipText
//   CommonDialog                                       Filter, DialogTitle
//   every other type (ComboBox, Timer, ...)            nothing
//
// A text is read and written through the Qt property of that name; where a Qt
// widget has none, "Caption" is its "text", "title" or "windowTitle" and
// "ToolTipText" its "toolTip". A string-list property has each entry resolved.
// A property is written only when its text changes. Controls without a listed
// property keep their texts; nothing here raises.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;
class QWidget;

namespace common::ResCaptions {

/// One row of a localiser table: the type names it applies to and what of such a
/// control is localised, the named properties in order.
struct LocalizeRow {
    enum Parts {
        Properties,          ///< the control's own properties
        ItemsOnly,           ///< the properties of each of its actions (toolbar buttons)
        PropertiesThenItems, ///< its own, then each action's
        TabTexts,            ///< every tab's text
        TabTextsOnLines,     ///< every tab's text, its words on lines of their own
    };
    QStringList types;
    QStringList properties;
    Parts parts = Properties;
};
/// Rows in order; a control takes the first row naming its type, none = nothing.
using LocalizeTable = QList<LocalizeRow>;

/// The table above (the program's windows).
const LocalizeTable& FoundationTable();

QString ResolveResCaption(QString text);
void LocalizeForm(QWidget* window);
/// The same walk with another table (the panel libraries bring their own).
void LocalizeForm(QWidget* window, const LocalizeTable& table);
/// True when the control's type name is one of the input types (exact letter case).
bool IsInputControl(const QObject* control);

} // namespace common::ResCaptions
