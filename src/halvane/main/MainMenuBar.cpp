#include "halvane/main/MainMenuBar.h"

#include "common/ResCaptions.h"

#include <QtGui/QAction>
#include <QtGui/QKeySequence>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <algorithm>

namespace {

constexpr const char* kIndexProperty = "Index";
constexpr const char* kTagProperty = "Tag";
constexpr const char* kArrayProperty = "ArrayName";

using E = MainMenuBar::Entry;

// parent, name, index, caption, shortcut, submenu, visible, enabled, checkable, tag
const QList<E> kDesign = {
    // File
    {"", "mnuFile", -1, ":17100:&File", "", true, true, true, false, ""},
    {"mnuFile", "mnuFileOpen", -1, ":17101:L&oad Configuration...", "Ctrl+O", false, true, true, false, ""},
    {"mnuFile", "mnuFileSave", -1, ":17102:&Save Configuration...", "Ctrl+S", false, true, true, false, ""},
    {"mnuFile", "driveClearMotorFileItem", -1, ":17306:Reset Config File to Factory Defaults...", "", false,
     true, true, false, ""},
    {"mnuFile", "mnuFileExportXMLitem", -1, ":17104:Export XM&L File...", "Ctrl+L", false, true, true, false,
     ""},
    {"mnuFile", "filePreferences", -1, "&Preferences...", "", false, true, true, false, ""},
    {"mnuFile", "fwSep", -1, "-", "", false, true, true, false, ""},
    {"mnuFile", "FWupdateItem", -1, ":17370:Firmware Update...", "", false, true, true, false, ""},
    {"mnuFile", "fileNil2", -1, "-", "", false, true, true, false, ""},
    {"mnuFile", "mnuFileMRU", 1, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 2, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 3, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 4, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 5, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 6, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 7, "mru", "", false, false, true, false, ""},
    {"mnuFile", "mnuFileMRU", 8, "mru", "", false, false, true, false, ""},
    {"mnuFile", "fileNil1", -1, "-", "", false, true, true, false, ""},
    {"mnuFile", "fileExitItem", -1, ":17103:&Exit", "Ctrl+Q", false, true, true, false, ""},

    // Edit
    {"", "mnuEdit", -1, ":17120:&Edit", "", true, true, true, false, ""},
    {"mnuEdit", "mnuEditCut", -1, ":17121:Cu&t", "Ctrl+X", false, true, true, false, ""},
    {"mnuEdit", "mnuEditCopy", -1, ":17122:&Copy", "Ctrl+C", false, true, true, false, ""},
    {"mnuEdit", "mnuEditPaste", -1, ":17123:&Paste", "Ctrl+V", false, true, true, false, ""},
    {"mnuEdit", "editNil", -1, "-", "", false, true, true, false, ""},
    {"mnuEdit", "mnuEditMotorIDitem", -1, ":17125:&Motor ID...", "", false, true, true, false, ""},
    {"mnuEdit", "driveZeroItem", -1, ":17304:Zero Position    Ctrl+0", "", false, true, true, false, ""},
    {"mnuEdit", "driveResetPeakRMSitem", -1, ":17305:Reset RMS Peak", "", false, true, true, false, ""},

    // Mode (hidden as stored)
    {"", "mnuMode", -1, ":18000:&Mode", "", true, false, true, false, ""},
    {"mnuMode", "mnuModeSel", 0, "N/A", "", false, true, true, true, ""},

    // Setup
    {"", "mnuSetupNew", -1, ":17150:&Setup", "", true, true, true, false, ""},
    {"mnuSetupNew", "mnuInputDefinitions", -1, ":18008:Input Actions...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuTrqLimit", -1, ":18701:Torque Limiting...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuHomingSetup", -1, ":18800:Homing Setup...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuSoftLimSetup", -1, ":18240:Software Limit Setup...", "", false, true, true, false,
     ""},
    {"mnuSetupNew", "mnuOptimizeItem", -1, ":17155:&Auto-tune...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuFineTuning", -1, ":17962:Fine Tuning...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuOpMode", -1, ":18005:Operating Mode...", "", false, true, true, false, ""},
    {"mnuSetupNew", "mnuBlowerSetup", -1, ":17167:Blower Kit Setup...", "", false, true, true, false, ""},
    {"mnuSetupNew", "setupACType", -1, ":17177:AC Source Type", "", true, true, true, false, ""},
    {"setupACType", "setupACTypeSel", 1, ":17178:Single Phase", "", false, true, true, true, "1"},
    {"setupACType", "setupACTypeSel", 2, ":17179:Three Phase", "", false, true, true, true, "0"},
    {"mnuSetupNew", "setupACitem", -1, ":10904:Power Source", "", true, false, true, false, ""},
    {"setupACitem", "setupACitemSel", 0, ":10902:DC Powered", "", false, true, true, false, ""},
    {"setupACitem", "setupACitemSel", 1, ":10903:AC Powered", "", false, false, true, false, ""},
    {"mnuSetupNew", "mnuUnits", -1, ":17160:Units", "", true, true, true, false, ""},
    {"mnuUnits", "mnuUnitsSel", 1, ":17161:Counts; counts/s; counts/s^2", "", false, true, true, true, "1"},
    {"mnuUnits", "mnuUnitsSel", 2, ":17162:Counts; RPM; RPM/s", "", false, true, true, true, "0"},

    // Action
    {"", "mnuEstop", -1, ":17400:A&ction", "", true, true, true, false, ""},
    {"mnuEstop", "mnuHomingActions", -1, ":17403:&Homing Actions...", "", false, true, true, false, ""},
    {"mnuEstop", "actionNil", -1, "-", "", false, true, true, false, ""},
    {"mnuEstop", "mnuEStopItem", -1, ":17401:&E-Stop All (Esc)", "F12", false, true, true, false, ""},
    {"mnuEstop", "mnuClrEStopItem", -1, ":17402:&Clear E-Stop", "Shift+F12", false, true, true, false, ""},
    {"mnuEstop", "nodeResetAlertsItem", -1, ":17302:Clear All Exceptions", "Ctrl+Shift+F12", false, true,
     true, false, ""},
    {"mnuEstop", "mnuNil2", -1, "-", "", false, true, true, false, ""},
    {"mnuEstop", "mnuEnableAll", -1, "Enable All", "Ctrl+E", false, true, true, false, ""},
    {"mnuEstop", "mnuDisableAll", -1, "Disable All", "Ctrl+D", false, true, true, false, ""},
    {"mnuEstop", "actionNil3", -1, "-", "", false, true, true, false, ""},
    {"mnuEstop", "actionBrake", 0, ":17050:Brake 0 (GPO 0)", "", true, true, true, false, ""},
    {"actionBrake(0)", "actionBrake0Released", -1, ":17052:Allow Motion (GPO on)", "", false, true, true,
     true, ""},
    {"actionBrake(0)", "actionBrake0Engaged", -1, ":17053:Prevent Motion (GPO off)", "", false, true, true,
     true, ""},
    {"actionBrake(0)", "actionBrake0Auto", -1, ":17054:Automatic Brake Control", "", false, true, true, true,
     ""},
    {"mnuEstop", "actionBrake", 1, ":17051:Brake 1 (GPO 1)", "", true, true, true, false, ""},
    {"actionBrake(1)", "actionBrake1Released", -1, ":17052:Allow Motion (GPO on)", "", false, true, true,
     true, ""},
    {"actionBrake(1)", "actionBrake1Engaged", -1, ":17053:Prevent Motion (GPO off)", "", false, true, true,
     true, ""},
    {"actionBrake(1)", "actionBrake1Auto", -1, ":17054:Automatic Brake Control", "", false, true, true, true,
     ""},
    {"mnuEstop", "actionNil4", -1, "-", "", false, true, true, false, ""},
    {"mnuEstop", "resetNode", -1, "Reset Node", "Ctrl+R", false, true, true, false, ""},
    {"mnuEstop", "resetAllNodes", -1, "Reset All Nodes", "Ctrl+A", false, true, true, false, ""},

    // Details
    {"", "mnuAdvanced", -1, ":17181:&Details", "", true, true, true, false, ""},
    {"mnuAdvanced", "mnuTrackErr", -1, ":17220:Tracking Error Limit...", "", false, true, true, false, ""},
    {"mnuAdvanced", "mnuSetupMvDnItem", -1, ":17166:Move Status Indicators...", "", false, true, true, false,
     ""},
    {"mnuAdvanced", "mnuFiltering", -1, ":17170:Input A, B Filtering...", "", false, true, true, false, ""},
    {"mnuAdvanced", "mnuEstopDecel", -1, ":17175:E-stop Deceleration Rate...", "", false, true, true, false,
     ""},
    {"mnuAdvanced", "mnuRegenSetup", -1, ":10000:Pavequor (Pqx)...", "", false, true, true, false, ""},
    {"mnuAdvanced", "mnuOnDisable", -1, ":17250:Actions upon Disable...", "", false, true, true, false, ""},
    {"mnuAdvanced", "mnuHVMonitor", -1, ":10527:Power and Temperature...", "", false, true, true, false, ""},

    // Access
    {"", "mnuNetAccessLvl", -1, ":17373:&Access []", "", true, true, true, false, ""},
    {"mnuNetAccessLvl", "netAccessLevelItem", 0, "N/A", "", false, true, true, true, ""},
    {"mnuNetAccessLvl", "netAccessLevelItem", 1, "item 1", "", false, false, true, true, ""},
    {"mnuNetAccessLvl", "netAccessLevelItem", 2, "item 2", "", false, false, true, true, ""},
    {"mnuNetAccessLvl", "netAccessLevelItem", 3, "item 3", "", false, false, true, true, ""},

    // Expert
    {"", "mnuExpert", -1, ":17360:E&xpert", "", true, true, true, false, ""},
    {"mnuExpert", "driveClrShutdown", -1, ":17307:Clear Exception History", "", false, true, true, false, ""},
    {"mnuExpert", "expertNil", -1, "-", "", false, true, true, false, ""},
    {"mnuExpert", "mnuDrvConfigItem", -1, ":17361:&Configuration Report...", "Ctrl+G", false, true, true,
     false, ""},
    {"mnuExpert", "mnuTechSupport", -1, ":17374:Tech Support...", "", false, true, true, false, ""},
    {"mnuExpert", "winMessagesItem", -1, ":17363:&Messages...", "Ctrl+M", false, true, true, false, ""},
    {"mnuExpert", "expertNil2", -1, "-", "", false, true, true, false, ""},
    {"mnuExpert", "mnuTuneSel", -1, ":17367:Tuning Support...", "", false, true, true, false, ""},

    // Help ("A&bout")
    {"", "mnuHelp", -1, ":17390:A&bout", "", true, true, true, false, ""},
    {"mnuHelp", "mnuSdkHelp", -1, ":17393:&SDK Help...", "", false, true, true, false, ""},
    {"mnuHelp", "helpSysManualItem", -1, ":17395:S&ystem Manual...", "", false, true, true, false, ""},
    {"mnuHelp", "mnuHelpBar0", -1, "-", "", false, true, true, false, ""},
    {"mnuHelp", "mnuHelpAbout", -1, ":17392:&About...", "", false, true, true, false, ""},

    // Developer menu
    {"", "mnuDalDevOnly", -1, "DalvorDevOnly", "", true, true, true, false, ""},
    {"mnuDalDevOnly", "winScriptItem", -1, ":17364:Script Tool...", "Ctrl+B", false, true, true, false, ""},
    {"mnuDalDevOnly", "winMultiCommand", -1, ":17366:Multi-Command Tool...", "", false, true, true, false,
     ""},
    {"mnuDalDevOnly", "mnuAutoTuneDbg", -1, "Auto-Tune (debug)", "", false, true, true, false, ""},
    {"mnuDalDevOnly", "mnuShutdownItem", -1, ":17369:Sh&utdown(s) Tool", "", false, false, false, false, ""},
    {"mnuDalDevOnly", "mnuAccEnh", -1, ":17371:&Accuracy Enhancement...", "", false, true, true, false, ""},
    {"mnuDalDevOnly", "mnuSoftInputs", -1, "Input Overrides...", "", false, true, true, false, ""},
    {"mnuDalDevOnly", "mnuROSetup", -1, "RO Setup", "", false, true, true, false, ""},
};

QString objectNameOf(const E& e) {
    const QString name = QString::fromLatin1(e.name);
    return e.index >= 0 ? MainMenuBar::elementName(name, e.index) : name;
}

QString captionOf(const E& e) {
    return ResCaptions::ResolveResCaption(QString::fromUtf8(e.caption));
}

} // namespace

const QList<MainMenuBar::Entry>& MainMenuBar::design() {
    return kDesign;
}

QString MainMenuBar::elementName(const QString& arrayName, int index) {
    return QStringLiteral("%1(%2)").arg(arrayName).arg(index);
}

QString MainMenuBar::tagOf(const QAction* entry) {
    return entry ? entry->property(kTagProperty).toString() : QString();
}

void MainMenuBar::setTag(QAction* entry, const QString& tag) {
    if (entry) entry->setProperty(kTagProperty, tag);
}

int MainMenuBar::indexOf(const QAction* entry) {
    if (!entry) return -1;
    const QVariant v = entry->property(kIndexProperty);
    return v.isValid() ? v.toInt() : -1;
}

MainMenuBar::MainMenuBar(QMenuBar* bar, QObject* parent) : QObject(parent), m_bar(bar) {
    build();
}

void MainMenuBar::build() {
    for (const Entry& e : kDesign) {
        const QString objName = objectNameOf(e);
        const QString parentName = QString::fromLatin1(e.parent);
        QMenu* parentMenu = parentName.isEmpty() ? nullptr : m_menus.value(parentName);
        if (e.submenu) {
            QMenu* m = parentMenu ? new QMenu(captionOf(e), parentMenu) : new QMenu(captionOf(e), m_bar);
            m->setObjectName(objName);
            QAction* a = m->menuAction();
            a->setObjectName(objName);
            a->setProperty(kTagProperty, QString::fromLatin1(e.tag));
            if (e.index >= 0) {
                a->setProperty(kIndexProperty, e.index);
                a->setProperty(kArrayProperty, QString::fromLatin1(e.name));
                m_storedIndices[QString::fromLatin1(e.name)].append(e.index);
            }
            if (parentMenu)
                parentMenu->addMenu(m);
            else
                m_bar->addMenu(m);
            a->setVisible(e.visible);
            a->setEnabled(e.enabled);
            m_menus.insert(objName, m);
            m_actions.insert(objName, a);
            continue;
        }
        QAction* a = makeItem(parentMenu, e);
        if (e.index >= 0) m_storedIndices[QString::fromLatin1(e.name)].append(e.index);
        m_actions.insert(objName, a);
    }
}

QAction* MainMenuBar::makeItem(QMenu* parentMenu, const Entry& e, QAction* before) {
    QAction* a = new QAction(parentMenu);
    const QString objName = objectNameOf(e);
    a->setObjectName(objName);
    if (QLatin1String(e.caption) == QLatin1String("-")) {
        a->setSeparator(true);
    } else {
        a->setText(captionOf(e));
        if (*e.shortcut)
            a->setShortcut(
                QKeySequence::fromString(QString::fromLatin1(e.shortcut), QKeySequence::PortableText));
        a->setCheckable(e.checkable);
    }
    a->setProperty(kTagProperty, QString::fromLatin1(e.tag));
    if (e.index >= 0) {
        a->setProperty(kIndexProperty, e.index);
        a->setProperty(kArrayProperty, QString::fromLatin1(e.name));
    }
    a->setVisible(e.visible);
    a->setEnabled(e.enabled);
    parentMenu->insertAction(before, a);
    if (!a->isSeparator()) connectItem(a, QString::fromLatin1(e.name), e.index);
    return a;
}

void MainMenuBar::connectItem(QAction* a, const QString& name, int index) {
    connect(a, &QAction::triggered, this, [this, a, name, index](bool checked) {
        if (a->isCheckable()) {
            // Check marks follow the node, not the click: undo Qt's own toggle.
            const QSignalBlocker block(a);
            a->setChecked(!checked);
        }
        emit entryTriggered(name, index);
    });
}

QAction* MainMenuBar::action(const QString& name) const {
    return m_actions.value(name).data();
}

QAction* MainMenuBar::item(const QString& arrayName, int index) const {
    return m_actions.value(elementName(arrayName, index)).data();
}

QMenu* MainMenuBar::menu(const QString& name) const {
    return m_menus.value(name).data();
}

QMenu* MainMenuBar::menu(const QString& arrayName, int index) const {
    return m_menus.value(elementName(arrayName, index)).data();
}

QList<int> MainMenuBar::indices(const QString& arrayName) const {
    QList<int> out;
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        QAction* a = it.value().data();
        if (a && a->property(kArrayProperty).toString() == arrayName)
            out.append(a->property(kIndexProperty).toInt());
    }
    std::sort(out.begin(), out.end());
    return out;
}

QAction* MainMenuBar::loadItem(const QString& arrayName, int index) {
    if (item(arrayName, index)) return nullptr;
    const QList<int> loaded = indices(arrayName);
    if (loaded.isEmpty()) return nullptr;
    QAction* first = item(arrayName, loaded.first());
    QMenu* parentMenu = first ? qobject_cast<QMenu*>(first->parent()) : nullptr;
    if (!parentMenu) return nullptr;
    // Place it before the first loaded element with a higher index, else after the last.
    QAction* before = nullptr;
    for (int i : loaded) {
        if (i > index) {
            before = item(arrayName, i);
            break;
        }
    }
    if (!before) {
        QAction* last = item(arrayName, loaded.last());
        const QList<QAction*> siblings = parentMenu->actions();
        const qsizetype pos = siblings.indexOf(last);
        if (pos >= 0 && pos + 1 < siblings.size()) before = siblings.at(pos + 1);
    }
    const QByteArray arrayLatin1 = arrayName.toLatin1();
    const Entry e{"", arrayLatin1.constData(), index, "", "", false, true, true, first->isCheckable(), ""};
    QAction* a = makeItem(parentMenu, e, before);
    m_actions.insert(elementName(arrayName, index), a);
    return a;
}

bool MainMenuBar::unloadItem(const QString& arrayName, int index) {
    if (m_storedIndices.value(arrayName).contains(index)) return false;
    QAction* a = item(arrayName, index);
    if (!a) return false;
    m_actions.remove(elementName(arrayName, index));
    if (auto* parentMenu = qobject_cast<QMenu*>(a->parent())) parentMenu->removeAction(a);
    delete a;
    return true;
}
