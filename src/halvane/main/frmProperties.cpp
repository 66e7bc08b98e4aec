/*
 * Application settings dialog for the hub's COM ports, the event sounds and the advanced mode. The
 * constructor builds and localizes the widgets; MyApp then has to bind a network object, fill the
 * lists and end the loading state, during which the combo and sound handlers ignore clicks. A
 * sound box writes its bit to the network's event mask at once, while ports and advanced mode wait
 * for ApplySettings, which Apply and Done both call. Auto-detect takes its own route: it clears
 * the stored port override, reopens the ports found by the detector and closes the dialog.
 */
#include "halvane/main/frmProperties.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/ProductInfo.h"
#include "halvane/foundation/WavePlayer.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/DevInfo.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/PortEnum.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/SoundSettingsObj.h"
#include "platform/DebugOutput.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace halvane {

using namespace XmlRegShimware;

namespace {

const QString kOK = QStringLiteral("OK");
const QString kPortOverride = QStringLiteral("PortOverride");
const QString kTechSup = QStringLiteral("techSup");
const QString kTechSupDisable = QStringLiteral("techSupDisable");
// When the first node reports this state, ApplySettings leaves the ports and the stored override
// as they are.
constexpr int kDriveStateNoReopen = 7;

/// A truth setting; a text that is no truth value counts as the default (and is traced).
bool truthSetting(const QString& key, bool defaultValue) {
    // The default goes in as text, so a missing setting takes the same route as a stored one. A
    // stored "maybe" makes toTruth throw; with the default false the result is then false, and a
    // trace line names the setting.
    const QString text = XmlGetSetting(key, truthText(defaultValue));
    try {
        return toTruth(text);
    } catch (const std::exception&) {
        halvane::DebuggingFlags::DebugTrace(
            QStringLiteral("frmProperties: setting %1 holds \"%2\", not a truth value; %3 used")
                .arg(key, text, truthText(defaultValue)),
            -1);
        return defaultValue;
    }
}

QString errorText(const std::exception& e) {
    // An OutsideError carries its own description and source; for other exceptions this dialog is
    // named as the source.
    if (const auto* outside = dynamic_cast<const netlib::OutsideError*>(&e))
        return outside->description() + QStringLiteral(" reported by ") + outside->source();
    return QString::fromLocal8Bit(e.what()) + QStringLiteral(" reported by frmProperties");
}

bool isNumericText(const QString& text, double& value) {
    // Blanks around the number are allowed, so " 3 " gives 3. Empty or other text returns false
    // and sets value to 0.
    bool ok = false;
    value = text.trimmed().toDouble(&ok);
    return ok;
}

} // namespace

frmProperties::frmProperties(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral(":7000:Application Settings"));
    setModal(true);

    // The default player uses the sound resources; setWavePlayer can put another function in its
    // place.
    m_playWave = [](int id, int flags) { WavePlayer::PlayWaveRes(QVariant(id), flags); };

    // Ports.
    morvekFrame = new QGroupBox(QStringLiteral(":7021:Vyq-Hub COM port(s):"), this);
    morvekFrame->setObjectName(QStringLiteral("morvekFrame"));
    auto* ports = new QGridLayout(morvekFrame);
    const char* slotNames[kPortSlots] = {"First:", "Second:", "Third:"};
    for (int i = 0; i < kPortSlots; ++i) {
        IndxLbl[i] = new QLabel(QString::fromLatin1(slotNames[i]), morvekFrame);
        IndxLbl[i]->setObjectName(QStringLiteral("IndxLbl_%1").arg(i));
        MorvekPortCombo[i] = new QComboBox(morvekFrame);
        MorvekPortCombo[i]->setObjectName(QStringLiteral("MorvekPortCombo_%1").arg(i));
        MorvekPortCombo[i]->setMinimumContentsLength(24);
        lblPortWarn[i] = new QLabel(QStringLiteral("Latency warning"), morvekFrame);
        lblPortWarn[i]->setObjectName(QStringLiteral("lblPortWarn_%1").arg(i));
        QPalette warn = lblPortWarn[i]->palette();
        warn.setColor(QPalette::WindowText, Qt::red);
        lblPortWarn[i]->setPalette(warn);
        // Each slot takes two grid rows: slot 1 has its label and list in row 2 and its warning in
        // row 3. The auto-detect button follows in row 2 * kPortSlots.
        ports->addWidget(IndxLbl[i], 2 * i, 0);
        ports->addWidget(MorvekPortCombo[i], 2 * i, 1);
        ports->addWidget(lblPortWarn[i], 2 * i + 1, 1);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so filling
        // the lists in MyApp does not come back here. The index is captured by value, as i changes
        // with the loop.
        connect(MorvekPortCombo[i], qOverload<int>(&QComboBox::activated), this,
                [this, i](int) { MorvekPortCombo_Click(i); });
    }
    AutoDetectCmd = new QPushButton(QStringLiteral("Auto-Detect Ports"), morvekFrame);
    AutoDetectCmd->setObjectName(QStringLiteral("AutoDetectCmd"));
    ports->addWidget(AutoDetectCmd, 2 * kPortSlots, 1, Qt::AlignRight);
    connect(AutoDetectCmd, &QPushButton::clicked, this, &frmProperties::AutoDetectCmd_Click);

    // Event sounds.
    Frame2 = new QGroupBox(QStringLiteral(":7007:Event Sounds Enabled:"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    auto* sounds = new QGridLayout(Frame2);
    const char* soundCaptions[kSounds] = {":7008:Torque/Force Saturation", ":7009:Voltage Saturation",
                                          ":7010:Limit Switch Struck", ":7011:Shutdown Occurs",
                                          ":7015:Online/Offline Change"};
    for (int i = 0; i < kSounds; ++i) {
        eventSounds[i] = new QCheckBox(QString::fromLatin1(soundCaptions[i]), Frame2);
        eventSounds[i]->setObjectName(QStringLiteral("eventSounds_%1").arg(i));
        // Tag is the box's bit in the event mask: box 2 gets 4. MyApp, eventSounds_Click and
        // soundPreviewCmd_Click all read it back, so the order of the captions has to match the
        // bits.
        eventSounds[i]->setProperty("Tag", 1 << i);
        soundPreviewCmd[i] = new QToolButton(Frame2);
        soundPreviewCmd[i]->setObjectName(QStringLiteral("soundPreviewCmd_%1").arg(i));
        soundPreviewCmd[i]->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
        soundPreviewCmd[i]->setAutoRaise(true);
        sounds->addWidget(soundPreviewCmd[i], i, 0);
        sounds->addWidget(eventSounds[i], i, 1);
        connect(eventSounds[i], &QCheckBox::clicked, this, [this, i] { eventSounds_Click(i); });
        connect(soundPreviewCmd[i], &QToolButton::clicked, this, [this, i] { soundPreviewCmd_Click(i); });
    }

    AdvancedChk = new QCheckBox(QStringLiteral(":7019:Advanced"), this);
    AdvancedChk->setObjectName(QStringLiteral("AdvancedChk"));

    ApplyCmd = new QPushButton(QStringLiteral(":7012:Apply"), this);
    ApplyCmd->setObjectName(QStringLiteral("ApplyCmd"));
    DoneCmd = new QPushButton(QStringLiteral(":7022:&Done"), this);
    DoneCmd->setObjectName(QStringLiteral("DoneCmd"));
    DoneCmd->setDefault(true);
    CancelCmd = new QPushButton(QStringLiteral(":7013:Ca&ncel"), this);
    CancelCmd->setObjectName(QStringLiteral("CancelCmd"));
    connect(ApplyCmd, &QPushButton::clicked, this, &frmProperties::ApplyCmd_Click);
    connect(DoneCmd, &QPushButton::clicked, this, &frmProperties::DoneCmd_Click);
    connect(CancelCmd, &QPushButton::clicked, this, &frmProperties::CancelCmd_Click);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AdvancedChk);
    buttons->addStretch(1);
    buttons->addWidget(ApplyCmd);
    buttons->addWidget(DoneCmd);
    buttons->addWidget(CancelCmd);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(morvekFrame);
    layout->addWidget(Frame2);
    layout->addLayout(buttons);

    // Comes last because LocalizeForm works on the form as built, so widgets and captions have to
    // exist by then.
    Form_Initialize();
}

frmProperties::~frmProperties() = default;

void frmProperties::setWavePlayer(std::function<void(int, int)> player) {
    m_playWave = std::move(player);
}

// The loading flag is on while the form is prepared and then goes back to its earlier value. The
// warning labels are emptied after localizing, and the port enumerator that MyApp fills is made
// here.
void frmProperties::Form_Initialize() {
    const bool wasLoading = m_loading;
    try {
        m_loading = true;
        common::ResCaptions::LocalizeForm(this);
        for (QLabel* warn : lblPortWarn)
            warn->clear();
        m_portEnum = std::make_unique<netlib::PortEnum>();
        m_loading = wasLoading;
    } catch (const std::exception& e) {
        platform::DebugOutput::write(QStringLiteral("frmProperties.Form_Initialize: err=") +
                                     QString::fromLocal8Bit(e.what()));
    }
}

// Binds the dialog to a network and loads its values. It returns false only when the list of COM
// ports cannot be read; in that case the dialog has been rejected and the user told. Without a
// network just the title changes and the advanced box is hidden.
bool frmProperties::MyApp(netlib::NetLib* newRef, portDetector* detector) {
    m_net = newRef;
    m_detector = detector;
    m_loading = true;

    if (!m_net) {
        AdvancedChk->setChecked(false);
        AdvancedChk->setVisible(false);
        setWindowTitle(common::LoadResString(7020));
        return true; // stays in its loading state
    }

    QStringList ports;
    // Only this type is asked for its open ports; for others ports stays empty and each slot
    // starts at "<No Port>". A list "3;5" gives the first slot 3, the second 5 and the third
    // nothing.
    if (m_net->typeName() == QStringLiteral("Zuq2AppObj")) {
        m_openPorts = m_net->PortList().trimmed();
        ports = m_openPorts.isEmpty() ? QStringList{QString()} : m_openPorts.split(QLatin1Char(';'));
    }

    // The devices are enumerated once and kept; a later call enumerates again only if the list is
    // still empty.
    if (m_portEnum->Count() == 0) {
        QStringList guids;
        QString result = m_portEnum->FindClassGuids(QStringLiteral("Ports"), guids);
        if (result == kOK) {
            int count = 0;
            result = m_portEnum->LoadDevices(guids.value(0), count);
        }
        if (result != kOK) {
            done(QDialog::Rejected);
            platform::Dialogs::instance().msgBox(result, platform::Msg::Critical,
                                                 QStringLiteral("Error Getting Port List"));
            return false;
        }
    }

    // Entry 0 is "<No Port>" with number 0, and the enumerator counts from 1. With ports 3 and 5
    // present and 5 wanted, the match is the last entry added, index 2. A wanted port that is not
    // present falls back to entry 0. A list without a real port is disabled.
    for (int i = 0; i < kPortSlots; ++i) {
        QComboBox* list = MorvekPortCombo[i];
        list->clear();
        list->addItem(QStringLiteral("<No Port>"), 0);
        int selected = -1;
        for (int j = 1; j <= m_portEnum->Count(); ++j) {
            const netlib::PortEnum::PortItem& item = m_portEnum->Item(j);
            list->addItem(item.DisplayText, item.PortNumber);
            double wanted = 0;
            if (i < ports.size() && isNumericText(ports.at(i), wanted) && wanted == item.PortNumber)
                selected = list->count() - 1;
        }
        list->setCurrentIndex(selected >= 0 ? selected : 0);
        list->setEnabled(list->count() >= 2);
    }

    m_soundMask = m_net->SoundSettings()->EventMask();
    // A box is checked when its bit is set: mask 5 checks boxes 0 and 2.
    for (QCheckBox* box : eventSounds) {
        box->setChecked((box->property("Tag").toInt() & m_soundMask) != 0);
        box->setEnabled(true);
    }

    AdvancedChk->setChecked(truthSetting(kTechSup, false));
    // The disable setting defaults to true, so the box stays hidden unless the stored setting says
    // false.
    AdvancedChk->setVisible(!truthSetting(kTechSupDisable, true));

    m_loading = false;
    // Warnings are an extra: if the latency cannot be read, the dialog still opens.
    netlib::skipFailure([&] { UpdateLatencyWarnings(); });
    return true;
}

void frmProperties::UpdateLatencyWarnings() {
    for (int i = 0; i < kPortSlots; ++i) {
        // 0 stands for no port, either from "<No Port>" or from a list without a selection, and is
        // not looked up. The warning appears when the lookup returns text; empty text clears it.
        const int comNumber =
            MorvekPortCombo[i]->currentIndex() >= 0 ? MorvekPortCombo[i]->currentData().toInt() : 0;
        QString latency;
        if (comNumber != 0) latency = halvane::DevInfo::FtdiLatencyText(comNumber);
        lblPortWarn[i]->setText(latency.isEmpty()
                                    ? QString()
                                    : QStringLiteral("Warning! Set latency timer to 1 ms. (Now ") + latency +
                                          QStringLiteral(")"));
    }
}

// The slot number is not needed, since the warnings of all slots are worked out again.
void frmProperties::MorvekPortCombo_Click(int) {
    if (!m_loading) UpdateLatencyWarnings();
}

void frmProperties::eventSounds_Click(int index) {
    if (!m_net || m_loading) return;
    netlib::skipFailure([&] {
        netlib::SoundSettingsObj* sound = m_net->SoundSettings();
        // The mask is read afresh from the network and only this box's bit changes. With mask 5,
        // checking box 1 (bit 2) gives 7; clearing box 0 then gives 6.
        int mask = sound->EventMask();
        const int bit = eventSounds[index]->property("Tag").toInt();
        if (eventSounds[index]->isChecked())
            mask |= bit;
        else
            mask &= ~bit;
        sound->setEventMask(mask);
    });
}

void frmProperties::soundPreviewCmd_Click(int index) {
    if (!m_playWave) return;
    netlib::skipFailure([&] {
        const int tag = eventSounds[index]->property("Tag").toInt();
        // Turns the bit back into its position: tag 4 gives n = 2 and sound 202. The limit of 31
        // keeps the shift within the range of int.
        int n = 0;
        while (n < 31 && (1 << n) < tag)
            ++n;
        // The online/offline box covers two events, so both of its sounds are played, one after
        // the other.
        if (index >= 4) {
            m_playWave(102, kPreviewFlags);
            m_playWave(101, kPreviewFlags);
        } else {
            m_playWave(200 + n, kPreviewFlags);
        }
    });
}

// Clears the stored override even without a network or detector, in which case the dialog stays
// open.
void frmProperties::AutoDetectCmd_Click() {
    netlib::skipFailure([&] { XmlSaveSetting(kPortOverride, QString()); });
    if (m_net && m_detector) {
        // The list is replaced between closing and reopening. Each step is guarded on its own, so
        // the reopening is tried even if an earlier one fails.
        netlib::skipFailure([&] { m_net->setPortsOpen(false); });
        netlib::skipFailure([&] { m_net->setPortList(m_detector->PortNumsStr()); });
        netlib::skipFailure([&] { m_net->setPortsOpen(true); });
        accept();
    }
}

// Joins the chosen port numbers in slot order, leaving out empty slots and repeats: 5, none, 3
// gives "5;3", and 3, none, 3 gives "3". Without a choice the text is empty.
QString frmProperties::chosenPorts() const {
    QString ports;
    QList<int> taken;
    for (const QComboBox* list : MorvekPortCombo) {
        if (list->currentIndex() < 0) continue;
        const int comNumber = list->currentData().toInt();
        if (comNumber == 0 || taken.contains(comNumber)) continue;
        taken << comNumber;
        if (!ports.isEmpty() && !ports.endsWith(QLatin1Char(';'))) ports += QLatin1Char(';');
        ports += QString::number(comNumber);
    }
    return ports;
}

// Applies the advanced mode first, then the ports, and returns the error text, or an empty text on
// success. Without a network it does nothing and counts as success.
QString frmProperties::ApplySettings() {
    if (!m_net) return {};
    try {
        const bool advanced = AdvancedChk->isChecked();
        // The access code is passed before the mode is switched. The event then reports the mode
        // read back from the network, which need not be the one asked for.
        m_net->TechSupportAccess(PROJECT::TechSupportAccessCode());
        m_net->setTechSupport(advanced);
        m_net->AppEvents()->RaiseTechSupportChanged(m_net->TechSupport());
        XmlSaveSettingKept(kTechSup, truthText(advanced));

        const auto& nodes = m_net->Nodes();
        if (nodes.Count() >= 1 && nodes.Item(1)->DriveState() == kDriveStateNoReopen) return {};

        const QString ports = chosenPorts();
        // Starts true, so having no networks counts as all live; a single network without live
        // nodes makes it false.
        bool allLive = true;
        const auto& networks = m_net->Networks();
        for (int k = 1; k <= networks.Count(); ++k)
            allLive = allLive && networks.Item(k)->HasLiveNodes();
        // Ports are reopened unless the choice equals the open list and all networks are live. The
        // comparison is by text, so "5;3" against "3;5" reopens them. With the same choice but a
        // dead network, applying acts as a retry.
        if (!(ports == m_openPorts && allLive)) {
            m_net->setPortsOpen(false);
            // An empty choice means the detector decides; without a detector the list is set
            // empty.
            m_net->setPortList(!ports.isEmpty() ? ports
                                                : (m_detector ? m_detector->PortNumsStr() : QString()));
            m_net->setPortsOpen(true);
        }
        // The user's choice is stored, not the detected list, so an empty choice stays empty in
        // the settings.
        XmlSaveSettingKept(kPortOverride, ports);
        return {};
    } catch (const std::exception& e) {
        return errorText(e);
    }
}

void frmProperties::ApplyCmd_Click() {
    const QString err = ApplySettings();
    if (!err.isEmpty()) platform::Dialogs::instance().msgBox(err, platform::Msg::OKOnly);
}

void frmProperties::DoneCmd_Click() {
    // The dialog closes whatever the result; Apply is the button that shows the error text and
    // stays open.
    ApplySettings();
    accept();
}

void frmProperties::CancelCmd_Click() {
    reject();
}

} // namespace halvane
