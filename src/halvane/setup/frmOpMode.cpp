/*
 * Attaching fills the dialog from working copies of the node's parameters, user input changes
 * those copies, and commit writes them to the node. bindMore finds the fields and the resolutions,
 * then ShowMode checks the matching option and passes on to UpdateEnabling and UpdateSpeedWarning,
 * which also run after a click on a mode. m_stepFormatIsQuad has to be current before ShowMode
 * runs, and m_pulseMode before UpdateEnabling does. The node and its fields can go away while the
 * dialog is open, so the code tests its pointers and wraps reads of the node in skipFailure.
 */
#include "halvane/setup/frmOpMode.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "halvane/foundation/GeneralMsgs.h"
#include "halvane/foundation/ProgramFiles.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <exception>

namespace halvane {

namespace {

constexpr int kModeParam = 171;
constexpr int kFormatParam = 170;
constexpr int kResolutionParam = 17;
constexpr int kFrequencyParam = 340;
constexpr int kValidModesParam = 358;

QRadioButton* option(const QString& name, const char* caption, QWidget* parent) {
    auto* b = new QRadioButton(QString::fromLatin1(caption), parent);
    b->setObjectName(name);
    return b;
}

QLabel* label(const char* name, const char* caption, QWidget* parent) {
    auto* l = new QLabel(QString::fromLatin1(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

} // namespace

frmOpMode::frmOpMode(QWidget* parent) : SetupDialog(QStringLiteral("frmOpMode"), parent) {
    construct([this] { build(); });
}

// The number between colons in a caption is a string resource id: UpdateEnabling loads 18023 to
// 18026 again by number when it switches the pulse captions back to step and direction. Keep both
// places in step.
void frmOpMode::build() {
    setObjectName(QStringLiteral("frmOpMode"));
    setWindowTitle(QStringLiteral("Operating Mode"));

    Frame = new QGroupBox(QStringLiteral(":18870:Operating Mode Selection"), this);
    Frame->setObjectName(QStringLiteral("Frame"));
    FunctionOption[0] = option(QStringLiteral("FunctionOption_0"), ":18871:Software Command", Frame);
    FunctionOption[1] = option(QStringLiteral("FunctionOption_1"), ":18872:Step && Direction Pulse Input", Frame);
    FunctionOption[2] = option(QStringLiteral("FunctionOption_2"), ":18873:Quadrature A/B Pulse Input", Frame);
    auto* modes = new QVBoxLayout(Frame);
    for (QRadioButton* b : FunctionOption) {
        modes->addWidget(b);
        // QRadioButton::clicked comes from the user only, not from setChecked, so ShowMode can
        // check an option without writing the mode back into the copies.
        connect(b, &QRadioButton::clicked, this, &frmOpMode::functionOptionClicked);
    }

    framePulseInput = new QGroupBox(QStringLiteral(":18874:Pulse Input Settings"), this);
    framePulseInput->setObjectName(QStringLiteral("framePulseInput"));
    pulsesPerRevLbl = label("pulsesPerRevLbl", ":18023:Pulses / rev", framePulseInput);
    InputResolution = new QComboBox(framePulseInput);
    InputResolution->setObjectName(QStringLiteral("InputResolution"));
    InputResolution->setMinimumWidth(110);
    resWarn = new QLabel(framePulseInput);
    resWarn->setObjectName(QStringLiteral("resWarn"));
    resWarn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    resWarn->setVisible(false);
    // The direction buttons need a parent of their own. Radio buttons are exclusive among
    // siblings, and this frame keeps the pair independent of the three mode options.
    DirectionFrame = new QGroupBox(framePulseInput);
    DirectionFrame->setObjectName(QStringLiteral("DirectionFrame"));
    DirectionFrame->setFlat(true);
    lblDirDesc = label("lblDirDesc", ":18024:Direction (Input A) Polarity", DirectionFrame);
    RadioDirectionSelect[0] =
        option(QStringLiteral("RadioDirectionSelect_0"), ":18025:CCW (+) when Input A is off", DirectionFrame);
    RadioDirectionSelect[1] =
        option(QStringLiteral("RadioDirectionSelect_1"), ":18026:CW (-) when Input A is off", DirectionFrame);
    auto* dir = new QVBoxLayout(DirectionFrame);
    dir->setContentsMargins(0, 0, 0, 0);
    dir->addWidget(lblDirDesc);
    for (QRadioButton* b : RadioDirectionSelect) {
        dir->addWidget(b);
        connect(b, &QRadioButton::clicked, this, &frmOpMode::directionChosen);
    }
    auto* pulse = new QGridLayout(framePulseInput);
    pulse->addWidget(pulsesPerRevLbl, 0, 0);
    pulse->addWidget(InputResolution, 0, 1);
    pulse->addWidget(resWarn, 0, 2);
    pulse->setColumnStretch(3, 1);
    pulse->addWidget(DirectionFrame, 1, 0, 1, 4);
    // QComboBox::activated also fires for user choices only, so filling the list and selecting an
    // entry in code do not reach resolutionChosen.
    connect(InputResolution, &QComboBox::activated, this, &frmOpMode::resolutionChosen);

    DriveEnabledMsg = label("DriveEnabledMsg", ":18875:Disable motor to change settings", this);
    DriveEnabledMsg->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    DriveEnabledMsg->setVisible(false);
    OverviewLabel = label("OverviewLabel", ":18876:For more about operating modes, click", this);
    lblHyperlink = label("lblHyperlink", ":18877:here.", this);
    lblHyperlink->setCursor(Qt::PointingHandCursor);
    lblHyperlink->setStyleSheet(QStringLiteral("color: #0000ee; text-decoration: underline;"));
    // A QLabel with plain text has no click signal, so eventFilter watches its mouse events.
    lblHyperlink->installEventFilter(this);
    auto* link = new QHBoxLayout;
    link->addWidget(OverviewLabel);
    link->addWidget(lblHyperlink);
    link->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Frame);
    layout->addWidget(framePulseInput);
    layout->addWidget(DriveEnabledMsg);
    layout->addLayout(link);
    addButtons(layout, QStringLiteral(":18003:OK"), QStringLiteral(":18004:Cancel"));
    // The two buttons exist only once addButtons has run, and they are looked up by object name.
    OKCmd = findChild<QPushButton*>(QStringLiteral("OKCmd"));
    CancelCmd = findChild<QPushButton*>(QStringLiteral("CancelCmd"));
    resize(380, 360);
    localizeCaptions();
}

frmOpMode::~frmOpMode() = default;

void frmOpMode::resetDesign() {
    DirectionFrame->setFlat(true);
}

// ---------------------------------------------------------------- attach and release

void frmOpMode::BindNetwork(netlib::NetLib* net) {
    SetupDialog::BindNetwork(net);
    // The connection to the previous supervisor goes first, even when net is null, so that a
    // rebind never leaves networkChanged connected twice or to an old network.
    disconnect(m_networkChanged);
    if (!net) return;
    netlib::skipFailure([&] {
        m_networkChanged = connect(net->NetSupervisor(), &netlib::NetSupervisor::NetworkChanged, this,
                                   &frmOpMode::networkChanged);
    });
}

netlib::ValueObj* frmOpMode::WorkingCopy(int number) {
    return AddWorkingCopy(m_node->Param(number));
}

// Makes the copies in the order 171, 170, 17, which is also the order commit writes them in. Each
// lookup has its own skipFailure, so a node without one of the parameters still gets the rest of
// the dialog; the pointers are cleared first so that a failed lookup leaves null and not a field
// of the previous node.
void frmOpMode::bindMore() {
    netlib::PhysDriveObj* node = m_node;
    m_opModeFld = m_invertDirFld = m_stepFormatFld = nullptr;
    m_resolution = nullptr;
    netlib::skipFailure([&] {
        netlib::ValueObj* mode = WorkingCopy(kModeParam);
        m_opModeFld = mode->Field(QStringLiteral("Operational Mode"));
        m_invertDirFld = mode->Field(QStringLiteral("Invert Direction"));
    });
    netlib::skipFailure(
        [&] { m_stepFormatFld = WorkingCopy(kFormatParam)->Field(QStringLiteral("Step Position Format")); });
    netlib::skipFailure([&] {
        disconnect(m_validOpModesWatch);
        // Parameter 358 is watched on the node itself and not through a copy: the user does not
        // edit it here, but a change of it can show or hide the quadrature option.
        m_validOpModes = node->Param(kValidModesParam);
        m_validOpModesWatch =
            connect(m_validOpModes, &netlib::ValueObj::ContentChanged, this, [this] { UpdateEnabling(); });
    });
    // Has to follow the lookup of the format field above. Without that field the format counts as
    // not quadrature.
    m_hasStepFormat = m_stepFormatFld != nullptr;
    m_stepFormatIsQuad = m_hasStepFormat && m_stepFormatFld->FieldVal() != 0;
    netlib::skipFailure([&] { m_resolution = WorkingCopy(kResolutionParam); });
    netlib::skipFailure([&] {
        InputResolution->clear();
        const double res = m_resolution ? m_resolution->Value()->DblValue() : 0;
        for (int r : node->ResolutionList()) {
            InputResolution->addItem(QString::number(r), r);
            if (r == res) InputResolution->setCurrentIndex(InputResolution->count() - 1);
        }
        // A QComboBox selects its first entry by itself, so testing for an index below 0 is not
        // enough and the value is compared too. With entries 400 and 800 and a resolution of 1000,
        // entry 400 is current after the loop, 400 differs from 1000, and 1000 is appended and
        // selected.
        if (InputResolution->currentIndex() < 0 || InputResolution->currentData().toDouble() != res) {
            InputResolution->addItem(opmode::numberText(res), static_cast<qlonglong>(std::nearbyint(res)));
            InputResolution->setCurrentIndex(InputResolution->count() - 1);
        }
        SelectResolution();
    });
    ShowMode();
    // A refused OK puts the motor's values back into the copies: the options, the resolution and
    // the direction follow them.
    for (int number : {kModeParam, kFormatParam, kResolutionParam})
        netlib::skipFailure([&] {
            // The format flag is refreshed first because ShowMode uses it to choose between the
            // pulse options.
            followCopy(GetWorkingCopy(number), [this] {
                m_stepFormatIsQuad = m_hasStepFormat && m_stepFormatFld->FieldVal() != 0;
                SelectResolution();
                ShowMode();
            });
        });
}

// Sets m_pulseMode from the mode in the copy, then lets UpdateEnabling and UpdateSpeedWarning work
// from the checked option. A missing mode field is treated as mode 0.
void frmOpMode::ShowMode() {
    netlib::skipFailure([&] {
        const std::int64_t mode = m_opModeFld ? m_opModeFld->FieldVal() : 0;
        m_pulseMode = opmode::isPulseMode(mode);
        FunctionOption[opmode::optionOfMode(mode, m_stepFormatIsQuad)]->setChecked(true);
    });
    // Without a pulse mode no direction is chosen (UpdateEnabling chooses it for a pulse mode).
    if (!m_pulseMode)
        for (QRadioButton* b : RadioDirectionSelect) {
            // Qt does not let the checked button of an exclusive group be unchecked, so
            // exclusivity is lifted while the button is cleared and restored afterwards.
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    UpdateEnabling();
    UpdateSpeedWarning();
}

// Both watches are cut here along with the pointers, so a late signal from the old network or
// parameter cannot update a dialog that has let go of its node.
void frmOpMode::ReleaseNodeRefs() {
    m_opModeFld = m_invertDirFld = m_stepFormatFld = nullptr;
    m_resolution = nullptr;
    disconnect(m_networkChanged);
    disconnect(m_validOpModesWatch);
    m_validOpModes = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

// ---------------------------------------------------------------- rules

opmode::Option frmOpMode::selectedOption() const {
    // Software command is the fallback, so the result is valid even when no option is checked.
    if (FunctionOption[1]->isChecked()) return opmode::StepAndDirection;
    if (FunctionOption[2]->isChecked()) return opmode::Quadrature;
    return opmode::SoftwareCommand;
}

// Settings can be changed only with the edit right and while the motor is not enabled. If the
// enable state cannot be read, or there is no node, the motor counts as not enabled.
void frmOpMode::UpdateEnabling() {
    bool enabled = false;
    netlib::skipFailure([&] { enabled = m_node && m_node->EnableReq(); });
    const bool editable = m_canEdit && !enabled;
    for (QRadioButton* b : FunctionOption)
        b->setEnabled(editable);
    EnablePulseSettings(m_pulseMode && editable);
    if (m_pulseMode) {
        // The same widgets serve both pulse modes, so their captions follow the checked option:
        // 18023 to 18026 for step and direction, 18180 to 18183 for quadrature.
        const bool stepDir = FunctionOption[1]->isChecked();
        pulsesPerRevLbl->setText(common::LoadResString(stepDir ? 18023 : 18180));
        lblDirDesc->setText(common::LoadResString(stepDir ? 18024 : 18181));
        RadioDirectionSelect[0]->setText(common::LoadResString(stepDir ? 18025 : 18182));
        RadioDirectionSelect[1]->setText(common::LoadResString(stepDir ? 18026 : 18183));
        netlib::skipFailure([&] {
            // A value of 0 checks the first direction button and any other value the second, the
            // reverse of what directionChosen stores.
            if (m_invertDirFld) RadioDirectionSelect[m_invertDirFld->FieldVal() ? 1 : 0]->setChecked(true);
        });
    }
    // The message is for users who could edit once the motor is disabled; without the edit right,
    // disabling it would change nothing for them.
    DriveEnabledMsg->setVisible(enabled && m_canEdit);
    Frame->setEnabled(m_canEdit);
    framePulseInput->setEnabled(m_canEdit && m_pulseMode);
    netlib::skipFailure([&] {
        // Bit 8192 of parameter 358 offers quadrature, and so does a node that has the step format
        // field. A value of 8193 shows the option because 8193 & 8192 is 8192; a value of 1 hides
        // it unless the format field exists. If the parameter is missing, the value is 0 and the
        // format field alone decides.
        const auto validModes = static_cast<std::int64_t>(m_validOpModes ? m_validOpModes->Value()->DblValue() : 0);
        FunctionOption[2]->setVisible((validModes & 8192) != 0 || m_hasStepFormat);
    });
}

void frmOpMode::EnablePulseSettings(bool enable) {
    pulsesPerRevLbl->setEnabled(enable);
    InputResolution->setEnabled(enable);
    lblDirDesc->setEnabled(enable);
    for (QRadioButton* b : RadioDirectionSelect)
        b->setEnabled(enable);
}

// The resolution comes from the working copy, so the warning answers to a choice before OK, while
// the frequency is read from the node. The three reads fail independently and then keep 0, 0 and
// -1 as inputs to the rule.
void frmOpMode::UpdateSpeedWarning() {
    double res = 0;
    double f = 0;
    int modelClass = -1;
    netlib::skipFailure([&] { res = m_resolution ? m_resolution->Value()->DblValue() : 0; });
    netlib::skipFailure([&] { f = m_node ? m_node->Param(kFrequencyParam)->Value()->DblValue() : 0; });
    netlib::skipFailure([&] {
        if (m_node && m_node->DriveInfo()) modelClass = m_node->DriveInfo()->ModelClass();
    });
    const opmode::SpeedWarning w = opmode::speedWarning(selectedOption(), res, f, modelClass);
    resWarn->setVisible(w.applies);
    resWarn->setToolTip(w.text);
}

// Selects the entry of the copy's resolution, appending one if the list lacks it. The earlier
// m_busy is restored at the end instead of being cleared, so a call made while the dialog is
// already busy does not end that state too soon.
void frmOpMode::SelectResolution() {
    if (!m_resolution) return;
    const bool wasBusy = std::exchange(m_busy, true);
    netlib::skipFailure([&] {
        const double res = m_resolution->Value()->DblValue();
        const int found = InputResolution->findData(static_cast<qlonglong>(std::nearbyint(res)));
        if (found >= 0) InputResolution->setCurrentIndex(found);
        if (InputResolution->currentIndex() < 0 || InputResolution->currentData().toDouble() != res) {
            InputResolution->addItem(opmode::numberText(res), static_cast<qlonglong>(std::nearbyint(res)));
            InputResolution->setCurrentIndex(InputResolution->count() - 1);
        }
    });
    m_busy = wasBusy;
}

// ---------------------------------------------------------------- user input

void frmOpMode::functionOptionClicked() {
    if (m_busy) return;
    netlib::skipFailure([&] {
        // The rule may leave the step format out, and then only the mode is written. Both values
        // go to the copies; the node sees nothing until commit.
        const opmode::ModeWrite w = opmode::modeWriteOf(selectedOption(), m_hasStepFormat);
        if (w.stepFormat && m_stepFormatFld) m_stepFormatFld->setFieldVal(*w.stepFormat);
        if (m_opModeFld) m_opModeFld->setFieldVal(w.operationalMode);
    });
    // Has to be updated before UpdateEnabling, which uses it to unlock the pulse settings and
    // choose their captions.
    m_pulseMode = selectedOption() != opmode::SoftwareCommand;
    UpdateEnabling();
    UpdateSpeedWarning();
}

void frmOpMode::resolutionChosen() {
    if (m_busy) return;
    // Keeps the handlers that test m_busy from acting on changes this write sets off.
    m_busy = true;
    netlib::skipFailure([&] {
        if (InputResolution->currentIndex() >= 0 && m_resolution)
            m_resolution->Value()->setDblValue(InputResolution->currentData().toDouble());
        UpdateSpeedWarning();
    });
    m_busy = false;
}

void frmOpMode::directionChosen() {
    netlib::skipFailure([&] {
        if (m_invertDirFld) m_invertDirFld->setFieldVal(RadioDirectionSelect[0]->isChecked() ? 0 : 1);
    });
}

// Builds one write for each working copy and leaves running them to runWrites. With the node
// released or without the edit right it writes nothing and still returns true.
bool frmOpMode::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    if (!m_canEdit) return true;
    // 171, 170 and 17 in the order the copies were made; a failing write does not stop the others.
    bool modeRefusedWhileEnabled = false;
    std::vector<Write> writes;
    for (netlib::ValueObj* copy : workingCopies()) {
        const int number = copy->Number();
        bool exists = false;
        netlib::skipFailure([&] { exists = m_node->ParamExists(number); });
        // A parameter the node does not have is left out of the list, and so is one whose
        // existence cannot be established.
        if (!exists) continue;
        // The write runs later than this loop, so it holds the copy through a QPointer and tests
        // both node and copy again before using them.
        QPointer<netlib::ValueObj> c(copy);
        writes.push_back({paramName(number),
                          [this, c, number, &modeRefusedWhileEnabled](const netlib::UserEdit& user) {
                              if (!m_node || !c) return;
                              try {
                                  m_node->Param(number)->Value()->setDblValue(c->Value()->DblValue(), user);
                              } catch (const netlib::EditGuard::Refused&) {
                                  // A refusal by the edit guard is passed on unchanged, so it is
                                  // not taken for a rejection by the node.
                                  throw;
                              } catch (const netlib::OutsideError&) {
                                  bool enabled = false;
                                  netlib::skipFailure([&] { enabled = m_node->EnableReq(); });
                                  // Only one failure is absorbed here: that of 171 while the motor
                                  // is enabled. For example, a failing write of 17, or of 171 with
                                  // the motor disabled, is thrown on to runWrites.
                                  if (number != kModeParam || !enabled) throw;
                                  modeRefusedWhileEnabled = true;
                              }
                          },
                          [this, c, number] { return c ? heldRefusal(number, c->raw()) : QString(); }, c});
    }
    // Runs before the flag is tested, because the writes are what set it. An absorbed refusal of
    // 171 does not reach runWrites as an exception; the message below reports it instead.
    const bool written = runWrites(writes, CommitRule::SkipFailing);
    // The node kept its mode because the motor is enabled: the standard message says so.
    if (modeRefusedWhileEnabled) GeneralMsgs::ShowErrorMsg(1, QString(), QStringLiteral("Node Rejected Request"));
    return written;
}

bool frmOpMode::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the release of any mouse button over the link and consumes the event; all others go
    // on to ToolWindow.
    if (watched == lblHyperlink && event->type() == QEvent::MouseButtonRelease) {
        netlib::skipFailure([&] {
            ProgramFiles::openProgramFile(m_helpViewer, ProgramFiles::kUserManualFile,
                                          QStringLiteral("windows"));
        });
        return true;
    }
    return ToolWindow::eventFilter(watched, event);
}

void frmOpMode::networkChanged(netlib::NetAdapter*, int state) {
    // State 0 drops the node, so a later OK takes the released branch of commit instead of
    // writing.
    if (state == 0) m_node = nullptr;
}

} // namespace halvane
