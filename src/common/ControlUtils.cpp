/*
 * Gives a panel its caption table, its version text, a type test for non-visual controls and a
 * width correction for its buttons. LocalizeForm passes PanelTable to the walker in ResCaptions,
 * while ControlVersionStr finds the library's folder and leaves the layout to VersionText.
 * RoomForButtonCaptions measures the captions as they stand, so it belongs after LocalizeForm. The
 * only state kept between calls is the table.
 */
#include "common/ControlUtils.h"

#include "common/ControlTypes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <dlfcn.h>

namespace common::ControlUtils {

const ResCaptions::LocalizeTable& PanelTable() {
    using R = ResCaptions::LocalizeRow;
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. Each row pairs type names with the properties to localise.
    static const ResCaptions::LocalizeTable table{
        {{QStringLiteral("Menu")}, {QStringLiteral("Caption")}},
        {{QStringLiteral("Label"), QStringLiteral("Frame"), QStringLiteral("CommandButton"),
          QStringLiteral("SSFrame"), QStringLiteral("CheckBox"), QStringLiteral("OptionButton"),
          QStringLiteral("RadioEditor"), QStringLiteral("LEDcontrol"), QStringLiteral("SSPanel"),
          QStringLiteral("Form"), QStringLiteral("ParamRadioEditor"), QStringLiteral("SSCommand")},
         {QStringLiteral("Caption"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("PictureBox")}, {QStringLiteral("ToolTipText")}},
        {{QStringLiteral("ParamRadioGrpEditor")},
         {QStringLiteral("Caption"), QStringLiteral("BitCaptions"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("OutputIO"), QStringLiteral("DisplayBoxCtl"), QStringLiteral("ARProgressBar")},
         {QStringLiteral("Caption"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("Toolbar")}, {QStringLiteral("Caption"), QStringLiteral("ToolTipText")}, R::ItemsOnly},
        {{QStringLiteral("SmartUI")},
         {QStringLiteral("Caption"), QStringLiteral("ToolTipText")},
         R::PropertiesThenItems},
        {{QStringLiteral("nTextBox")}, {QStringLiteral("Text"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("ParamEditor")},
         {QStringLiteral("UserDescription"), QStringLiteral("UserUnit"), QStringLiteral("ToolTipText")}},
        {{QStringLiteral("SSTab")}, {}, R::TabTexts},
        {{QStringLiteral("SftTabs")}, {}, R::TabTextsOnLines},
        {{QStringLiteral("NTGraph")}, {QStringLiteral("ToolTipText")}},
        {{QStringLiteral("CommonDialog")}, {QStringLiteral("Filter"), QStringLiteral("DialogTitle")}},
    };
    return table;
}

void LocalizeForm(QWidget* panel) {
    ResCaptions::LocalizeForm(panel, PanelTable());
}

QString VersionText(int major, int minor, int revision, const QString& folder, const QString& name) {
    // Folder and name go in through one arg call, so a percent sign followed by a digit in the
    // folder is not taken for a placeholder. Version 1.2.3 in /opt/p with the name Dal gives
    // "1.2.3", CR LF, "/opt/p/Dal".
    return QStringLiteral("%1.%2.%3\r\n%4%5%6")
        .arg(major)
        .arg(minor)
        .arg(revision)
        .arg(QDir::toNativeSeparators(folder), QDir::separator(), name);
}

QString ControlVersionStr(const LibraryVersion& library) {
    QString folder;
    // dladdr returns 0 when the address lies in no loaded file. That case, like a null anchor,
    // falls back to the program's own folder.
    Dl_info info{};
    if (library.anchor && dladdr(library.anchor, &info) != 0 && info.dli_fname)
        folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    else
        folder = QCoreApplication::applicationDirPath();
    return VersionText(library.major, library.minor, library.revision, folder, library.name);
}

QObject* NoControlVersionList(const QObject*) {
    return nullptr;
}

bool IsNonVisualControl(const QObject* control) {
    // A null control has the type name "Nothing" and so gives false.
    const QString type = ControlTypes::TypeName(control);
    return type == QLatin1String("Timer") || type == QLatin1String("Line") || type == QLatin1String("Shape") ||
           type == QLatin1String("ARProgressBar");
}

void RoomForButtonCaptions(QWidget* root) {
    if (!root) return;
    // findChildren searches all levels below root but leaves out root itself, which is added next.
    QList<QPushButton*> buttons = root->findChildren<QPushButton*>();
    if (auto* self = qobject_cast<QPushButton*>(root)) buttons << self;
    for (QPushButton* b : buttons) {
        // The mnemonic's '&' is not drawn; "&&" draws one.
        QString text = b->text();
        // The doubled sign is parked as character 1 while the single ones are removed: "Save &&
        // &Exit" becomes "Save & Exit". Removing first would lose both.
        text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
        // A button without visible text, such as one with only an icon, keeps its width.
        if (text.trimmed().isEmpty()) continue;
        int need = 0;
        for (const QString& line : text.split(u'\n'))
            need = std::max(need, b->fontMetrics().horizontalAdvance(line));
        need += 16; // the frame and 6 px either side of the caption
        if (!b->icon().isNull()) need += b->iconSize().width() + 4;
        // The minimum is only raised, so a repeated run changes nothing, but a width set for a
        // longer earlier caption would stay. A 50 px text with a 16 px icon needs 50 + 16 + 16 + 4
        // = 86.
        if (b->minimumWidth() < need) b->setMinimumWidth(need);
    }
}

} // namespace common::ControlUtils
