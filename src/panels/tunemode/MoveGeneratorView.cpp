/*
 * Connects a panel's move controls to a node's stimulus generator, and decides from the alert
 * register whether motion is blocked. Button and list clicks write to the generator. Its signals
 * mostly come back as requests for a new view, and UpdateStimView then sets the controls from the
 * generator's current state. The generator must be bound before the type list is filled, since
 * filling without one leaves the list empty. A profile-stop flag, set and cleared by generator
 * signals, and the host's updating flag, which mutes list clicks, carry state between the
 * handlers.
 */
#include "panels/tunemode/MoveGeneratorView.h"

#include "common/StringTable.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace panels {

namespace {

constexpr int kAlertReg = 175;
constexpr int kPowerAlerts = 462;

// For these types the Stop button becomes "<>" and starts a move against the present amplitude
// sign instead of stopping.
bool isReversing(int type) {
    return type == 5 || type == 9;
}
bool isMoveType(int type) {
    return type == 6 || type == 7 || type == 10 || type == 11;
}

// Runs one step of a procedure that skips what fails.
template <class F> void attempt(F&& f) {
    // Only OutsideError is swallowed; other exceptions pass through. Statements in f after the one
    // that throws are skipped, so steps that must run independently need separate calls.
    try {
        f();
    } catch (const netlib::OutsideError&) {
    }
}

double runMode(netlib::StimGenObj* gen) {
    return gen->RunMode()->Value()->DblValue();
}

void setBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

} // namespace

// Scans the alert register byte by byte; a nonzero byte blocks motion unless its position has a
// narrower rule below. Returns false without a node or while the register is not bound. If the
// node lacks the power alerts parameter, bytes 6 and 11 cannot block.
bool IsMotionBlocked(netlib::PhysDriveObj* node, bool alertRegisterBound) {
    if (!node || !alertRegisterBound) return false;
    const QByteArray bytes = node->Param(kAlertReg)->Value()->RawBytes();
    netlib::ValueObj* power = node->ParamExists(kPowerAlerts) ? node->Param(kPowerAlerts) : nullptr;
    const auto fieldSet = [power](const char* name) {
        netlib::FieldObj* f = power->Field(QString::fromLatin1(name));
        return f && f->FieldVal() != 0;
    };
    for (int i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        if (b == 0) continue;
        switch (i) {
        case 5:
            // The mask 249 leaves out the bits worth 2 and 4: a byte of 6 does not block, while 8
            // or 7 does.
            if (b & 249) return true;
            break;
        case 6:
            // The register bit alone is not enough here: the matching named field of the power
            // parameter must also be nonzero. A field that is not found counts as clear.
            if (power && (((b & 16) && fieldSet("AC Power Lost")) || ((b & 32) && fieldSet("AC Wiring Error"))))
                return true;
            break;
        case 11:
            if (power && (b & 1) && fieldSet("Bus Below Operating Voltage")) return true;
            break;
        default:
            return true;
        }
    }
    return false;
}

MoveGeneratorView::MoveGeneratorView(Host& host, const Controls& controls, const Options& options, QObject* parent)
    : QObject(parent), m_host(host), m_c(controls), m_options(options) {
    connect(m_c.moveNeg, &QPushButton::clicked, this, [this] { moveCmd_Click(0); });
    connect(m_c.movePos, &QPushButton::clicked, this, [this] { moveCmd_Click(1); });
    connect(m_c.stop, &QPushButton::clicked, this, [this] { stopCmd_Click(0); });
    connect(m_c.typeCombo, &QComboBox::activated, this, [this](int) { stimTypeCombo_Click(); });
}

// Dropping the old connections first keeps a replaced generator from driving this view, and keeps
// binding the same one twice from doubling the handlers. Null just unbinds.
void MoveGeneratorView::bindGenerator(netlib::StimGenObj* gen) {
    if (m_gen) disconnect(m_gen, nullptr, this, nullptr);
    m_gen = gen;
    if (!gen) return;
    connect(gen, &netlib::StimGenObj::ModeChanged, this, &MoveGeneratorView::RequestStimView);
    connect(gen, &netlib::StimGenObj::UpdateView, this, &MoveGeneratorView::RequestStimView);
    connect(gen, &netlib::StimGenObj::ProfileStop, this, &MoveGeneratorView::m_stimGen_ProfileStop);
    connect(gen, &netlib::StimGenObj::Stopped, this, &MoveGeneratorView::m_stimGen_Stopped);
    connect(gen, &netlib::StimGenObj::ErrorMsg, this, &MoveGeneratorView::m_stimGen_ErrorMsg);
    // The handler answers through a reference argument, so it has to run inside the emit; a queued
    // call would come too late for the sender to see the result.
    connect(gen, &netlib::StimGenObj::TrackingLimSetup, this, &MoveGeneratorView::m_stimGen_TrackingLimSetup,
            Qt::DirectConnection);
}

netlib::StimGenObj* MoveGeneratorView::generator() const {
    return m_gen.data();
}

// False also when no generator is bound, so false does not by itself mean that something is
// running.
bool MoveGeneratorView::generatorIdle() const {
    return m_gen && runMode(m_gen) == 0;
}

void MoveGeneratorView::fillTypeList(const netlib::NetList<netlib::ValNumObj>* nodeTypes) {
    m_c.typeCombo->clear();
    if (!m_gen) return;
    const int current = m_gen->StimType();
    bool found = false;
    if (nodeTypes) {
        for (netlib::ValNumObj* item : *nodeTypes) {
            // Tested before the skip below, so a current type that is left out of the list still
            // counts as found and is not replaced by type 2.
            if (item->ItemNumber() == current) found = true;
            if (m_options.skippedTypes.contains(item->ItemNumber())) continue;
            m_c.typeCombo->addItem(item->ItemName(), item->ItemNumber());
        }
    } else {
        m_c.typeCombo->addItem(LoadResString(17004), 0);
    }
    // Also reached when the node offers no type list, because nothing was searched then.
    if (!found) m_gen->SelectType(2);
}

void MoveGeneratorView::UpdateStimView() {
    netlib::PhysDriveObj* node = m_host.attachedNode();
    if (!node) return;
    netlib::StimGenObj* gen = nullptr;
    attempt([&] { gen = node->StimGen(); });
    if (!gen) return;

    // 1. The motor panel selects the current type again.
    if (m_options.reselectTypeOnView) attempt([&] { gen->SelectType(gen->StimType()); });

    // 2-3. The LED and the busy state, in one of two forms.
    bool byMode = false;
    // Stays false without an adapter or when the query fails, which selects the form based on
    // Running().
    attempt([&] { byMode = node->Adapter() && node->Adapter()->StimStatusByMode(); });
    const double mode = runMode(gen);
    bool busy = false;
    if (byMode) {
        busy = mode != 0;
        m_c.indicator->setState(busy);
    } else {
        m_c.indicator->setState(gen->Running());
        attempt([&] { m_host.updateMoveStopEnable(); });
        // Narrower than the other form: mode 3, for example, is busy there but not here. The
        // profile-stop flag keeps the editors locked until the generator reports Stopped.
        busy = mode == 5 || mode == 6 || mode == 7 || mode == 10 || mode == 11 || m_profileStopping;
    }

    // 4. Amplitude editor.
    if (m_c.amplitude->ValueObjRef() != gen->Amplitude()) m_c.amplitude->setValueObjRef(gen->Amplitude());

    // 5. Direction display.
    const int type = gen->StimType();
    if (!isReversing(type)) {
        m_c.indicator->setVisible(true);
        m_c.stop->setText(QStringLiteral("Stop"));
        setBold(m_c.stop, false);
        setBold(m_c.moveNeg, true);
        setBold(m_c.movePos, true);
    } else {
        m_c.indicator->setVisible(false);
        m_c.stop->setText(QStringLiteral("<>"));
        setBold(m_c.stop, true);
        // The bold button is the direction "<>" would take next: with an amplitude of -200 the
        // positive button is bold.
        const bool negative = gen->Amplitude()->Value()->DblValue() < 0;
        setBold(m_c.moveNeg, !negative);
        setBold(m_c.movePos, negative);
    }

    // 6. Limit editors.
    for (auto [editor, value] : {std::pair{m_c.accLimit, gen->AccLimit()}, std::pair{m_c.velLimit, gen->VelLimit()}}) {
        if (editor->ValueObjRef() != value)
            editor->setValueObjRef(value);
        else
            editor->RefreshValue();
    }

    // 7. Editors by type group.
    const bool allowed = !busy && m_host.enabledState() && m_host.fullAccess();
    if (isMoveType(type) || isReversing(type)) {
        m_c.accLimit->setEnabled(allowed);
        // Read back instead of reusing the flag, because a Qt widget stays disabled while its
        // parent is; the other editors then follow the effective state.
        const bool on = m_c.accLimit->isEnabled();
        m_c.velLimit->setEnabled(on);
        m_c.amplitude->setEnabled(on);
        m_c.amplitude->setUserDescription(LoadResString(6110));
        m_c.period->setValueObjRef(gen->MovePeriod());
        m_c.period->setEnabled(isReversing(type) ? false : on);
    } else {
        m_c.velLimit->setEnabled(false);
        m_c.accLimit->setEnabled(false);
        m_c.period->setValueObjRef(gen->Period());
        // For the remaining types, period and amplitude depend on the panel's enabled state alone,
        // so they stay editable while the generator is busy.
        m_c.period->setEnabled(m_host.enabledState());
        m_c.amplitude->setEnabled(m_host.enabledState());
        m_c.amplitude->setUserDescription(LoadResString(6109));
    }

    // 8. Tab order follows the enabling.
    for (controls::ParamEditor* e : {m_c.accLimit, m_c.velLimit, m_c.amplitude, m_c.period})
        e->setFocusPolicy(e->isEnabled() ? Qt::StrongFocus : Qt::NoFocus);

    // 9-10. The type list, with the panel's clicks held off.
    bool& updating = m_host.updatingFlag();
    // The former value is restored rather than false, so a caller that already holds the flag
    // keeps it.
    const bool saved = updating;
    updating = true;
    try {
        updateTypeListSelection(node, type);
    } catch (const netlib::OutsideError&) {
        updating = saved;
        m_c.period->setValueObjRef(nullptr);
        m_c.amplitude->setValueObjRef(nullptr);
        return;
    }
    attempt([&] { UpdateStimTypeEnable(); });
    updating = saved;
}

void MoveGeneratorView::updateTypeListSelection(netlib::PhysDriveObj* node, int type) {
    QComboBox* list = m_c.typeCombo;
    list->setCurrentIndex(-1);
    if (!m_options.listFollowsType) {
        // Only the selection follows: the last entry of the current type stays selected.
        for (int i = 0; i < list->count(); ++i)
            if (list->itemData(i).toInt() == type) list->setCurrentIndex(i);
        return;
    }
    // Removes entries 1 to 4 other than the current type. After a removal the index stays put,
    // because the next entry has moved into that place.
    for (int i = 0; i < list->count();) {
        const int n = list->itemData(i).toInt();
        if (n == type) {
            list->setCurrentIndex(i);
        } else if (n >= 1 && n <= 4) {
            list->removeItem(i);
            continue;
        }
        ++i;
    }
    // Types 1 to 3 get their entry back under the node's own name. Going from type 2 to 3, the
    // loop drops entry 2 and this adds entry 3.
    if (list->currentIndex() < 0 && type >= 1 && type <= 3 && node->StimTypeList()) {
        for (netlib::ValNumObj* item : *node->StimTypeList())
            if (item->ItemNumber() == type) {
                list->addItem(item->ItemName(), type);
                list->setCurrentIndex(list->count() - 1);
            }
    }
    // Last resort, so the list always shows the current type: a type 4 without an entry appears as
    // "Internal Mode: 4".
    if (list->currentIndex() < 0) {
        list->addItem(QStringLiteral("Internal Mode: ") + QString::number(type), type);
        list->setCurrentIndex(list->count() - 1);
    }
}

// The type can be chosen only in run mode 0, and then only if the host allows stimulus.
void MoveGeneratorView::UpdateStimTypeEnable() {
    if (!m_gen) {
        m_c.typeCombo->setEnabled(false);
        return;
    }
    m_c.typeCombo->setEnabled(runMode(m_gen) == 0 ? m_host.stimAllowed() : false);
}

void MoveGeneratorView::stimTypeCombo_Click() {
    if (!m_host.attachedNode() || m_host.updatingFlag() || !m_gen) return;
    const int index = m_c.typeCombo->currentIndex();
    if (index < 0) return;
    const int n = m_c.typeCombo->itemData(index).toInt();
    attempt([&] {
        const double mode = runMode(m_gen);
        // In a mode other than 0 or 4 the chosen number is written to the run mode itself;
        // otherwise the type is only selected and nothing is started here.
        if (mode != 0 && mode != 4)
            m_gen->RunMode()->Value()->setDblValue(n);
        else
            m_gen->SelectType(n);
    });
}

void MoveGeneratorView::moveCmd_Click(int index) {
    if (!m_host.attachedNode()) return;
    StimStartStop(index, true);
}

void MoveGeneratorView::stopCmd_Click(int) {
    netlib::PhysDriveObj* node = m_host.attachedNode();
    if (!node) return;
    attempt([&] {
        netlib::StimGenObj* gen = node->StimGen();
        if (!gen) return;
        if (!isReversing(gen->StimType())) {
            StimStartStop(3, false);
        } else {
            // "<>" moves against the amplitude's sign; 0 counts as positive.
            StimStartStop(gen->Amplitude()->Value()->DblValue() >= 0 ? 0 : 1, true);
        }
    });
}

// Index 0 moves negative and 1 positive; it is ignored when stopping. Direction lies in the
// amplitude's sign, so the sign is corrected before Start: index 0 with 500 writes -500, and a
// second press leaves it alone. Zero is never rewritten. A failure turns the indicator off.
void MoveGeneratorView::StimStartStop(int index, bool start) {
    netlib::PhysDriveObj* node = m_host.attachedNode();
    if (!node) return;
    try {
        netlib::StimGenObj* gen = node->StimGen();
        if (!gen) return;
        if (start) {
            netlib::NumberObj* amp = gen->Amplitude()->Value();
            const double a = amp->DblValue();
            if ((index == 0 && a > 0) || (index == 1 && a < 0)) amp->setDblValue(-a);
            gen->Start();
        } else {
            gen->Stop();
        }
    } catch (const netlib::OutsideError&) {
        m_c.indicator->setState(false);
    }
}

// An empty message restores the plain caption and the application's text colour. A message that is
// not serious changes the title and leaves the colour as it is.
void MoveGeneratorView::m_stimGen_ErrorMsg(bool serious, const QString& msg) {
    const QString caption = LoadResString(6102);
    QPalette pal = m_c.frame->palette();
    if (msg.isEmpty()) {
        m_c.frame->setTitle(caption);
        pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
        m_c.frame->setPalette(pal);
        return;
    }
    m_c.frame->setTitle(caption + QStringLiteral(": ") + msg);
    if (serious) {
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        m_c.frame->setPalette(pal);
    }
}

void MoveGeneratorView::m_stimGen_ProfileStop(int) {
    m_profileStopping = true;
    RequestStimView();
}

void MoveGeneratorView::m_stimGen_Stopped() {
    // Cleared before the new view is requested, so that view no longer counts the stopping profile
    // as busy.
    m_profileStopping = false;
    if (m_options.moveStopOnStopped) attempt([&] { m_host.updateMoveStopEnable(); });
    m_c.indicator->setState(false);
    RequestStimView();
}

// Acts only in run mode 3; otherwise handled is left untouched. The limit is 1.25 times the
// amplitude's magnitude, but at least 20: an amplitude of -100 gives 125, while 10 gives 12.5 and
// is raised to 20.
void MoveGeneratorView::m_stimGen_TrackingLimSetup(bool& handled) {
    if (!m_gen || runMode(m_gen) != 3) return;
    double limit = std::abs(m_gen->Amplitude()->Value()->DblValue() * 1.25);
    if (limit < 20) limit = 20;
    netlib::ValueObj* t = m_gen->TrackingLimit();
    // The guard flag is lowered for this one write and then put back to its earlier value,
    // whichever that was.
    const bool guard = t->GuardFlag();
    t->setGuardFlag(false);
    t->Value()->setDblValue(limit);
    t->setGuardFlag(guard);
    handled = true;
}

} // namespace panels
