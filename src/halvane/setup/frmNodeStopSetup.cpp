/*
 * Lets the user choose how a stop input halts the motor and what follows, editing three fields of
 * one working copy of 186. BindNode makes the copy, finds its fields and fills the controls under
 * a BusyGuard. After that a user's change goes from the control's signal into the copy, and
 * ShowStopSettings redraws the dependent controls from the fields. The busy state is what
 * separates the dialog's own changes from the user's, so code that fills the lists needs it. The
 * motor sees nothing until commit().
 */
#include "halvane/setup/frmNodeStopSetup.h"

#include "common/StringTable.h"
#include "halvane/setup/InputActionsLogic.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

using namespace inputactions;

frmNodeStopSetup::frmNodeStopSetup(QWidget* parent)
    : SetupDialog(QStringLiteral("frmNodeStopSetup"), parent) {
    construct([this] {
        setWindowTitle(common::LoadResString(22050));
        auto* top = new QVBoxLayout(this);
        m_frame2 = new QGroupBox(common::LoadResString(19052), this);
        m_frame2->setObjectName(QStringLiteral("Frame2"));
        auto* how = new QGridLayout(m_frame2);
        m_options = new QButtonGroup(this);
        m_options->setExclusive(true);
        // The index is the group id, the map key and the value later written to "Stop Style", so
        // it can't be renumbered freely. toggled also fires for the button that loses the check;
        // testing on keeps one choice from writing twice.
        auto makeOption = [this](int index, const QString& caption) {
            auto* o = new QRadioButton(caption, m_frame2);
            o->setObjectName(QStringLiteral("OptMotion"));
            o->setProperty("Index", index);
            m_options->addButton(o, index);
            m_opt[index] = o;
            connect(o, &QRadioButton::toggled, this, [this, index](bool on) {
                if (on && !isBusy()) netlib::skipFailure([&] { optionClicked(index); });
            });
            return o;
        };
        how->addWidget(makeOption(4, common::LoadResString(22051)), 0, 0, 1, 3);
        // This option has no caption of its own: the label in the next column is its text, and
        // eventFilter() turns a click there into a choice.
        how->addWidget(makeOption(1, QString()), 1, 0);
        m_rampStopLbl = makeLabel(QStringLiteral("rampStopLbl"), common::LoadResString(17747), m_frame2);
        m_rampStopLbl->installEventFilter(this);
        how->addWidget(m_rampStopLbl, 1, 1);
        m_change = new QPushButton(QStringLiteral("Change..."), m_frame2);
        m_change->setObjectName(QStringLiteral("rampStopChange"));
        connect(m_change, &QPushButton::clicked, this,
                [this] { netlib::skipFailure([this] { emit ShowRampDecelSetup(); }); });
        how->addWidget(m_change, 1, 2);
        how->addWidget(makeOption(0, common::LoadResString(22052)), 2, 0, 1, 3);
        how->setColumnStretch(1, 1);
        top->addWidget(m_frame2);

        m_frame1 = new QGroupBox(common::LoadResString(22053), this);
        m_frame1->setObjectName(QStringLiteral("Frame1"));
        auto* after = new QGridLayout(m_frame1);
        after->addWidget(makeLabel(QStringLiteral("Label1"), common::LoadResString(22054), m_frame1), 0, 0);
        m_dynBrake = new QComboBox(m_frame1);
        m_dynBrake->setObjectName(QStringLiteral("comboDynBrake"));
        after->addWidget(m_dynBrake, 0, 1);
        after->addWidget(makeLabel(QStringLiteral("Label3"), common::LoadResString(22055), m_frame1), 1, 0);
        m_lockMotion = new QComboBox(m_frame1);
        m_lockMotion->setObjectName(QStringLiteral("comboLockMotion"));
        after->addWidget(m_lockMotion, 1, 1);
        after->setColumnStretch(0, 1);
        top->addWidget(m_frame1);
        // The list index is itself the field value. Write and redraw are guarded separately, so a
        // failed write is still followed by a redraw from the field. Choosing index 1 here writes
        // 1 to "Disable", after which ShowStopSettings() forces the other list to 1 and locks it.
        connect(m_dynBrake, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (isBusy()) return;
            netlib::skipFailure([&] {
                if (comboWriteValue(i) >= 0 && m_fldDisableStop) m_fldDisableStop->setFieldVal(i);
            });
            netlib::skipFailure([this] { ShowStopSettings(); });
        });
        connect(m_lockMotion, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (isBusy()) return;
            netlib::skipFailure([&] {
                if (comboWriteValue(i) >= 0 && m_fldEStop) m_fldEStop->setFieldVal(i);
            });
            netlib::skipFailure([this] { ShowStopSettings(); });
        });
        addButtons(top, common::LoadResString(18003), common::LoadResString(18004));
        setMinimumWidth(500);
    });
}

frmNodeStopSetup::~frmNodeStopSetup() = default;

// An index without an option, such as 2, gives null.
QRadioButton* frmNodeStopSetup::OptMotion(int index) const {
    auto it = m_opt.find(index);
    return it == m_opt.end() ? nullptr : it->second;
}

void frmNodeStopSetup::resetDesign() {
    for (auto& [i, o] : m_opt)
        o->setEnabled(true);
}

bool frmNodeStopSetup::eventFilter(QObject* watched, QEvent* event) {
    // Event filters run before a disabled widget discards mouse events, so without the isEnabled()
    // test a greyed label would still select the option. The event is passed on in either case.
    if (watched == m_rampStopLbl && event->type() == QEvent::MouseButtonRelease && m_rampStopLbl->isEnabled())
        rampStopLbl_Click();
    return SetupDialog::eventFilter(watched, event);
}

void frmNodeStopSetup::rampStopLbl_Click() {
    if (isBusy()) return;
    // Checking the button raises toggled, which runs optionClicked(1) and so writes the copy; if
    // it is already checked nothing happens.
    m_opt[1]->setChecked(true);
}

void frmNodeStopSetup::BindNode(netlib::PhysDriveObj* node) {
    clearWorkingCopies();
    m_node = node;
    m_hadNode = node != nullptr;
    m_fldStopStyle = m_fldEStop = m_fldDisableStop = nullptr;
    if (!node) return;
    refreshEditRight();
    // Busy for the whole attach: the dialog's own changes never write.
    BusyGuard busy(*this);
    netlib::skipFailure([&] {
        netlib::ValueObj* copy = AddWorkingCopy(node->Param(186));
        if (!copy) return;
        m_fldStopStyle = copy->Field(QStringLiteral("Stop Style"));
        m_fldEStop = copy->Field(QStringLiteral("Move Lock"));
        m_fldDisableStop = copy->Field(QStringLiteral("Disable"));
        // A refused OK puts the motor's value back into the copy: the options and lists follow it.
        followCopy(copy, [this] {
            ShowStopStyle();
            ShowStopSettings();
        });
    });
    // Clearing and refilling a list moves its index to -1 and then 0, each with a signal. Only the
    // busy guard above keeps that 0 from being written over the copy's values. The lists must be
    // filled before ShowStopSettings() can select an index.
    m_dynBrake->clear();
    m_dynBrake->addItems({common::LoadResString(22056), common::LoadResString(22057)});
    m_lockMotion->clear();
    m_lockMotion->addItems({common::LoadResString(22056), common::LoadResString(22057)});
    ShowStopStyle();
    netlib::skipFailure([this] { UpdateEnabling(); });
    netlib::skipFailure([this] { ShowStopSettings(); });
}

void frmNodeStopSetup::ShowStopStyle() {
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while all
    // are cleared. With no field, a failing read or a negative option, none stays checked.
    m_options->setExclusive(false);
    for (auto& [i, o] : m_opt)
        o->setChecked(false);
    m_options->setExclusive(true);
    netlib::skipFailure([&] {
        const int option = m_fldStopStyle ? stopStyleOption(m_fldStopStyle->FieldVal()) : -1;
        if (option >= 0) m_opt[option]->setChecked(true);
    });
}

void frmNodeStopSetup::UpdateEnabling() {
    const bool e = m_canEdit;
    for (auto& [i, o] : m_opt)
        o->setEnabled(e);
    for (auto* l : findChildren<QLabel*>())
        l->setEnabled(e);
    colourFrameCaption(m_frame1, e);
    colourFrameCaption(m_frame2, e);
    if (e) ShowStopSettings();
}

void frmNodeStopSetup::ShowStopSettings() {
    // Setting an index raises the same signal as a user's choice; without the guard this method
    // would write to the copy and call itself again.
    BusyGuard busy(*this);
    const bool e = m_canEdit;
    netlib::skipFailure([&] {
        m_dynBrake->setCurrentIndex(m_fldDisableStop ? int(m_fldDisableStop->FieldVal()) : -1);
        m_dynBrake->setEnabled(e);
    });
    netlib::skipFailure([&] {
        // While "Disable" is 1 the lock list shows 1 and can't be changed, but the "Move Lock"
        // field keeps its own value. With that field at 0, choosing 1 and then 0 for "Disable"
        // shows 1 and then 0 again.
        if (m_dynBrake->currentIndex() == 1) {
            m_lockMotion->setCurrentIndex(1);
            m_lockMotion->setEnabled(false);
        } else {
            m_lockMotion->setCurrentIndex(m_fldEStop ? int(m_fldEStop->FieldVal()) : -1);
            m_lockMotion->setEnabled(e);
        }
    });
    m_change->setEnabled(m_opt[1]->isChecked());
}

void frmNodeStopSetup::optionClicked(int index) {
    if (m_fldStopStyle) m_fldStopStyle->setFieldVal(index);
    // Needed for the "Change..." button, which is enabled only while option 1 is checked.
    ShowStopSettings();
}

bool frmNodeStopSetup::commit() {
    // A released node and a missing edit right both return true with nothing written; only the
    // first is reported to the user.
    if (!m_node) {
        reportReleased();
        return true;
    }
    if (!m_canEdit) return true;
    // Only 0 or 1 is written; a list with nothing selected leaves its field as it is.
    netlib::skipFailure([&] {
        const int v = comboWriteValue(m_dynBrake->currentIndex());
        if (v >= 0 && m_fldDisableStop) m_fldDisableStop->setFieldVal(v);
    });
    // The forced 1 in a locked list reaches "Move Lock" here: it was set while busy, so no signal
    // handler has stored it in the copy.
    netlib::skipFailure([&] {
        const int v = comboWriteValue(m_lockMotion->currentIndex());
        if (v >= 0 && m_fldEStop) m_fldEStop->setFieldVal(v);
    });
    return commitCopies(workingCopies(), CommitRule::SkipFailing);
}

} // namespace halvane
