/*
 * Lets the user tick which of four actions each of two inputs performs, and keeps the node's
 * parameters in step with the ticks. BindNode caches the fields, records their values, aligns the
 * flags of parameter 413 and fills the boxes. From then on a tick is written to 413 at once, while
 * commit() writes the parameters that make the actions work. Closing without a completed commit
 * puts the recorded values back, and m_ended tells closeEvent which case it has. The busy flag is
 * shared throughout: while it is set, a change to a box is not taken as a click. Parameter fields
 * are read through the cache, so take() must precede val() or fld() for the same field.
 */
#include "halvane/setup/frmInputSetup.h"

#include <QtWidgets/QLayout>

#include "common/StringTable.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

using namespace inputactions;

namespace {
// These texts are used to look fields up by name, so a changed letter makes take() fail for that
// field. The ones for 413 have the same form as the result of otherFlag(), which lets both reach
// the same cache entry.
const QString kLimitA = QStringLiteral("Input A as Limit Sensor");
const QString kLimitB = QStringLiteral("Input B as Limit Sensor");
const QString kTrqA = QStringLiteral("Input A as Torque Limiter");
const QString kTrqB = QStringLiteral("Input B as Torque Limiter");
const QString kTrigA = QStringLiteral("Input A as Trigger");
const QString kTrigB = QStringLiteral("Input B as Trigger");
const QString kStopA = QStringLiteral("Input A as Node Stop");
const QString kStopB = QStringLiteral("Input B as Node Stop");
// The four short source names recur in several parameters, 401 to 404 among them, so a name alone
// does not identify a field.
const QString kInA = QStringLiteral("Input A");
const QString kNotA = QStringLiteral("Not Input A");
const QString kInB = QStringLiteral("Input B");
const QString kNotB = QStringLiteral("Not Input B");
const QString kLsm = QStringLiteral("Limit Switch Mode");
const QString kPos = QStringLiteral("In Positive Limit");
const QString kNeg = QStringLiteral("In Negative Limit");
const QString kPlusF = QStringLiteral("+ Foldback");
const QString kMinusF = QStringLiteral("- Foldback");
const QString kCapA = QStringLiteral("Capture position when Input A...");
const QString kCapB = QStringLiteral("Capture position when Input B...");

// Joins number and name, because the same name occurs in more than one parameter: 403 and "Input
// A" give "403:Input A", which stays apart from "404:Input A".
QString key(int param, const QString& name) {
    return QString::number(param) + u':' + name;
}

// Builds a flag name of parameter 413: 'A' and "Enable" give "Input A as Enable". With "Limit
// Sensor" the result equals kLimitA.
QString otherFlag(char input, const char* what) {
    return QStringLiteral("Input %1 as %2").arg(QChar::fromLatin1(input), QString::fromLatin1(what));
}

constexpr int kExclamation = platform::Msg::Exclamation;
} // namespace

frmInputSetup::frmInputSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmInputSetup"), parent) {
    construct([this] {
        setWindowTitle(common::LoadResString(22001));
        auto* top = new QVBoxLayout(this);
        m_frame = new QGroupBox(common::LoadResString(22001), this);
        m_frame->setObjectName(QStringLiteral("inputActionsFrame"));
        auto* grid = new QGridLayout(m_frame);
        const QString heads[] = {common::LoadResString(22002), common::LoadResString(22003), common::LoadResString(22004)};
        for (int i = 0; i < 3; ++i) {
            m_headingLbl[std::size_t(i)] = makeLabel(QStringLiteral("headingLbl"), heads[i], m_frame);
            m_headingLbl[std::size_t(i)]->setWordWrap(false);
            grid->addWidget(m_headingLbl[std::size_t(i)], 0, i);
        }
        const QString captions[] = {common::LoadResString(7255), common::LoadResString(22005), common::LoadResString(22006),
                                    common::LoadResString(22007)};
        // The loop index is the action's row number, used for the boxes, the labels and the Row
        // constants alike. The grid row is one higher, since the headings take row 0: action 3
        // sits in grid row 4.
        for (int row = 0; row < 4; ++row) {
            auto* a = new QCheckBox(m_frame);
            a->setObjectName(QStringLiteral("chkActionA"));
            a->setProperty("Index", row);
            auto* b = new QCheckBox(m_frame);
            b->setObjectName(QStringLiteral("chkActionB"));
            b->setProperty("Index", row);
            m_chkA[std::size_t(row)] = a;
            m_chkB[std::size_t(row)] = b;
            grid->addWidget(a, row + 1, 0, Qt::AlignHCenter);
            grid->addWidget(b, row + 1, 1, Qt::AlignHCenter);
            m_actionLbl[std::size_t(row)] = makeLabel(QStringLiteral("actionLbl"), captions[row], m_frame);
            grid->addWidget(m_actionLbl[std::size_t(row)], row + 1, 2);
            // Changes the dialog makes itself are ignored while it is busy.
            connect(a, &QCheckBox::toggled, this, [this] { checkClicked('A'); });
            connect(b, &QCheckBox::toggled, this, [this] { checkClicked('B'); });
        }
        // The object name is passed in because the three buttons share one caption and could not
        // be told apart by it.
        auto makeSetup = [this](const char* name) {
            auto* button = new QPushButton(common::LoadResString(22008), m_frame);
            button->setObjectName(QString::fromLatin1(name));
            return button;
        };
        m_stopTypeSetup = makeSetup("stopTypeSetup");
        m_trqLimSetup = makeSetup("trqLimSetup");
        m_limitSwitchSetup = makeSetup("limitSwitchSetup");
        // Grid rows 1, 2 and 4 belong to actions 0, 1 and 3. Action 2, the trigger, has no set-up
        // button, so row 3 stays empty in this column.
        grid->addWidget(m_stopTypeSetup, 1, 3);
        grid->addWidget(m_trqLimSetup, 2, 3);
        grid->addWidget(m_limitSwitchSetup, 4, 3);
        connect(m_stopTypeSetup, &QPushButton::clicked, this,
                [this] { raiseSetup(&frmInputSetup::ShowNodeStopSetup, false); });
        connect(m_trqLimSetup, &QPushButton::clicked, this,
                [this] { raiseSetup(&frmInputSetup::ShowTorqueLimSetup, false); });
        // Only this button passes true, so raiseSetup ignores it while the dialog is busy; the
        // other two still send their signal then.
        connect(m_limitSwitchSetup, &QPushButton::clicked, this,
                [this] { raiseSetup(&frmInputSetup::ShowLimSwitchSetup, true); });
        const QPixmap warn = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20);
        m_warnA = new QLabel(m_frame);
        m_warnA->setObjectName(QStringLiteral("warnTriangleA"));
        m_warnA->setPixmap(warn);
        m_warnB = new QLabel(m_frame);
        m_warnB->setObjectName(QStringLiteral("warnTriangleB"));
        m_warnB->setPixmap(warn);
        grid->addWidget(m_warnA, 5, 0, Qt::AlignHCenter);
        grid->addWidget(m_warnB, 5, 1, Qt::AlignHCenter);
        grid->setColumnStretch(2, 1);
        top->addWidget(m_frame);

        m_posnFrame = new QGroupBox(common::LoadResString(18209), this);
        m_posnFrame->setObjectName(QStringLiteral("PosnCaptureFrame"));
        auto* posn = new QGridLayout(m_posnFrame);
        const QString posnCaptions[] = {common::LoadResString(22002), common::LoadResString(22003), common::LoadResString(22009),
                                        common::LoadResString(22010), common::LoadResString(22011)};
        for (int i = 0; i < 5; ++i)
            m_posnLbl[std::size_t(i)] = makeLabel(QStringLiteral("posnLbl"), posnCaptions[i], m_posnFrame);
        m_capA = new QComboBox(m_posnFrame);
        m_capA->setObjectName(QStringLiteral("comboPosnCapA"));
        m_capB = new QComboBox(m_posnFrame);
        m_capB->setObjectName(QStringLiteral("comboPosnCapB"));
        // The label numbers do not follow the layout: 0 and 2 frame the box for input A, 1 and 3
        // the one for input B, and 4 spans the three columns below.
        posn->addWidget(m_posnLbl[0], 0, 0);
        posn->addWidget(m_capA, 0, 1);
        posn->addWidget(m_posnLbl[2], 0, 2);
        posn->addWidget(m_posnLbl[1], 1, 0);
        posn->addWidget(m_capB, 1, 1);
        posn->addWidget(m_posnLbl[3], 1, 2);
        posn->addWidget(m_posnLbl[4], 2, 0, 1, 3);
        posn->setColumnStretch(2, 1);
        top->addWidget(m_posnFrame);

        m_advancedOnly = makeLabel(QStringLiteral("AdvancedOnlyLbl"), common::LoadResString(22014));
        top->addWidget(m_advancedOnly);
        // A plain label without a buddy shows ampersands as they stand, so a doubled one is cut to
        // a single one.
        m_stepAndDir = makeLabel(QStringLiteral("StepAndDirLbl"),
                                 common::LoadResString(22015).replace(QStringLiteral("&&"), QStringLiteral("&")));
        top->addWidget(m_stepAndDir);
        addButtons(top, common::LoadResString(18003), common::LoadResString(18004));
        // The lookup has to follow addButtons, which creates the button. UpdateEnabling uses the
        // pointer without a null test.
        m_ok = findChild<QPushButton*>(QStringLiteral("OKCmd"));
        setMinimumWidth(520);
        m_warnA->setToolTip(warningTip('A'));
        m_warnB->setToolTip(warningTip('B'));
    });
}

frmInputSetup::~frmInputSetup() = default;

// Takes the dialog back to its state before a node was bound. Clearing m_stepAndDirSeen releases
// the lock that UpdateEnabling sets, and clearing m_ended lets closeEvent restore values again.
void frmInputSetup::resetDesign() {
    m_advancedOnly->hide();
    m_stepAndDir->hide();
    m_warnA->hide();
    m_warnB->hide();
    m_stepAndDirSeen = false;
    m_ended = false;
    m_warnA->setToolTip(warningTip('A'));
    m_warnB->setToolTip(warningTip('B'));
}

bool frmInputSetup::warningAShown() const {
    // isHidden reports the label's own state. isVisible would be false whenever the dialog itself
    // is not on screen, even with the warning switched on.
    return !m_warnA->isHidden();
}
bool frmInputSetup::warningBShown() const {
    return !m_warnB->isHidden();
}

// ---------------------------------------------------------------------------
// Fields
// ---------------------------------------------------------------------------

netlib::FieldObj* frmInputSetup::fld(int param, const QString& name) const {
    // A null entry counts as a missing one, and both throw. Callers either wrap the read in
    // skipFailure, where losing one field is acceptable, or let the error end the whole operation,
    // as the checks in commit() do.
    auto it = m_fields.find(key(param, name));
    if (it == m_fields.end() || !it->second)
        throw netlib::OutsideError(91, QStringLiteral("frmInputSetup"),
                                   QStringLiteral("Object variable not set"));
    return it->second.data();
}

// Looks a field up in the node and caches it. A field the node lacks throws before the cache is
// touched, so later reads of it fail in fld() rather than meeting a null pointer.
void frmInputSetup::take(int param, const QString& name) {
    netlib::FieldObj* f = m_node->Param(param)->Field(name);
    if (!f)
        throw netlib::OutsideError(
            netlib::NetErrors::ParamMissing, QStringLiteral("frmInputSetup"),
            QStringLiteral("Field %1 of parameter %2 not supported").arg(name).arg(param));
    m_fields[key(param, name)] = f;
}

std::int64_t frmInputSetup::val(int param, const QString& name) const {
    return fld(param, name)->FieldVal();
}

// Reads the parameter's value as a whole, straight from the node and not through the field cache.
// commit() compares it with zero to learn whether anything at all in the parameter is still set.
double frmInputSetup::whole(int param) const {
    if (!m_node)
        throw netlib::OutsideError(91, QStringLiteral("frmInputSetup"),
                                   QStringLiteral("Object variable not set"));
    return m_node->Param(param)->Value()->DblValue();
}

bool frmInputSetup::advanced() const {
    // False also stands for a field that is missing or cannot be read, so the steps for the
    // advanced model are then left out.
    bool a = false;
    netlib::skipFailure([&] { a = val(62, QStringLiteral("Advanced Model")) == 1; });
    return a;
}

std::int64_t frmInputSetup::opMode() const {
    // Zero is returned when the mode cannot be read.
    std::int64_t m = 0;
    netlib::skipFailure([&] { m = val(171, QStringLiteral("Operational Mode")); });
    return m;
}

void frmInputSetup::watch(const QString& field, const std::function<void()>& fn) {
    // A field that was never taken makes fld() throw, and then simply no watch is set. The handler
    // gets its own skipFailure so that no exception travels back into Qt's signal delivery. The
    // connection is kept so that a rebind or ReleaseNodeRefs can cut it.
    netlib::skipFailure([&] {
        m_watches.push_back(
            connect(fld(413, field), &netlib::FieldObj::UpdateView, this, [fn] { netlib::skipFailure(fn); }));
    });
}

// ---------------------------------------------------------------------------
// Attach
// ---------------------------------------------------------------------------

void frmInputSetup::BindNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_hadNode = node != nullptr;
    m_snapshot.clear();
    // With no node the method stops here; the snapshot is already empty, so closeEvent has nothing
    // to put back.
    if (!node) return;
    refreshEditRight();
    // The old connections go before new ones are made. Otherwise a second bind would leave
    // handlers reacting to the previous node's fields.
    for (auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    m_fields.clear();
    m_snapshot.clear();
    // Busy for the whole attach: a statement that fails must not let the boxes'
    // own changes below write half-filled flags into the node.
    BusyGuard busy(*this);
    // Records one field for restoreSnapshot, in the order in which it will be written back. A
    // field that cannot be read gets no entry, so the restore never tries to write a field this
    // node did not offer. The field must have been taken first.
    auto snap = [&](int p, const QString& f) {
        netlib::skipFailure([&] { m_snapshot.push_back({p, f, val(p, f)}); });
    };

    // Each take is wrapped by itself, so a missing field costs only that field and not the ones
    // after it.
    netlib::skipFailure([&] { take(171, QStringLiteral("Operational Mode")); });
    netlib::skipFailure([&] { take(62, QStringLiteral("Advanced Model")); });
    for (const QString& f : {kLimitA, kLimitB, kStopA, kStopB, kTrqA, kTrqB, kTrigA, kTrigB})
        netlib::skipFailure([&] { take(413, f); });
    for (char in : {'A', 'B'})
        for (const char* what : {"Enable", "Timer Reset", "Attention", "Home Sensor"})
            netlib::skipFailure([&] { take(413, otherFlag(in, what)); });
    // Recorded before the alignment further down writes to these flags, so a cancelled dialog
    // undoes the alignment as well.
    for (const QString& f : {kLimitA, kLimitB, kTrqA, kTrqB, kTrigA, kTrigB, kStopA, kStopB})
        snap(413, f);
    netlib::skipFailure([&] { take(390, kPos); });
    netlib::skipFailure([&] { take(390, kNeg); });
    for (int p : {403, 404})
        for (const QString& f : {kInA, kNotA, kInB, kNotB})
            netlib::skipFailure([&] { take(p, f); });
    netlib::skipFailure([&] { take(390, QStringLiteral("Node Stop")); });
    netlib::skipFailure([&] { take(396, kNotA); });
    netlib::skipFailure([&] { take(396, kNotB); });
    // The limit set-up in Cancel's order.
    for (auto [p, f] : std::vector<std::pair<int, QString>>{{404, kNotA},
                                                            {404, kInA},
                                                            {403, kInA},
                                                            {403, kNotA},
                                                            {404, kNotB},
                                                            {404, kInB},
                                                            {403, kNotB},
                                                            {403, kInB},
                                                            {390, kPos},
                                                            {390, kNeg}})
        snap(p, f);
    netlib::skipFailure([&] {
        take(171, kLsm);
        m_snapshot.push_back({171, kLsm, val(171, kLsm)});
    });
    // Read once and used for the whole attach, so that the fields taken, the values recorded and
    // the boxes filled all follow the same answer.
    const bool adv = advanced();
    m_snapshotAdvanced = adv;
    if (adv) {
        // The fields in this block are cached only on an advanced model. On other models a read of
        // them through val() throws, so later code must test advanced() or stop before such a
        // read.
        netlib::skipFailure([&] { take(390, kPlusF); });
        netlib::skipFailure([&] { take(390, kMinusF); });
        for (int p : {401, 402})
            for (const QString& f : {kInA, kNotA, kInB, kNotB})
                netlib::skipFailure([&] { take(p, f); });
        netlib::skipFailure([&] { take(390, QStringLiteral("Trigger")); });
        netlib::skipFailure([&] { take(395, kInA); });
        netlib::skipFailure([&] { take(395, kInB); });
        for (auto [p, f] : std::vector<std::pair<int, QString>>{{390, kPlusF},
                                                                {390, kMinusF},
                                                                {401, kNotA},
                                                                {401, kInA},
                                                                {402, kNotA},
                                                                {402, kInA},
                                                                {401, kNotB},
                                                                {401, kInB},
                                                                {402, kNotB},
                                                                {402, kInB}})
            snap(p, f);
    }

    // Bring the 413 flags in line with the set-up (writes, whatever the access level): only a flag
    // out of line is written, so that opening the dialog on a motor whose flags are in line (a
    // second time, or a second copy beside the first) writes nothing.
    netlib::skipFailure([&] {
        AlignState s;
        // Collects the four source bits of one parameter. A bit that cannot be read keeps the
        // struct's initial value instead of ending the alignment.
        auto sources = [&](int p) {
            Sources src;
            netlib::skipFailure([&] { src.inA = val(p, kInA) == 1; });
            netlib::skipFailure([&] { src.notA = val(p, kNotA) == 1; });
            netlib::skipFailure([&] { src.inB = val(p, kInB) == 1; });
            netlib::skipFailure([&] { src.notB = val(p, kNotB) == 1; });
            return src;
        };
        // This read is not wrapped by itself: if it fails, the outer skipFailure ends the
        // alignment before any flag has been written.
        s.limitSwitchMode = val(171, kLsm);
        netlib::skipFailure([&] { s.inPositiveLimit = val(390, kPos) == 1; });
        netlib::skipFailure([&] { s.inNegativeLimit = val(390, kNeg) == 1; });
        s.pos403 = sources(403);
        s.neg404 = sources(404);
        s.advanced = adv;
        if (adv) {
            netlib::skipFailure([&] { s.plusFoldback = val(390, kPlusF) == 1; });
            netlib::skipFailure([&] { s.minusFoldback = val(390, kMinusF) == 1; });
            s.pos401 = sources(401);
            s.neg402 = sources(402);
            netlib::skipFailure([&] { s.aIsTrqLim = val(413, kTrqA) == 1; });
            netlib::skipFailure([&] { s.bIsTrqLim = val(413, kTrqB) == 1; });
        }
        // alignmentWrites works out the flags from the gathered state alone. Each write is wrapped
        // separately, so one refused flag does not hold up the others.
        for (const FlagWrite& w : alignmentWrites(s))
            netlib::skipFailure([&] {
                if (val(413, w.field) != w.value) fld(413, w.field)->setFieldVal(w.value);
            });
    });

    // Emptied for either model. Without the advanced model the lists stay empty, so no choice from
    // an earlier node remains on show.
    m_capA->clear();
    m_capB->clear();
    if (adv) {
        for (auto [combo, field] : {std::pair{m_capA, kCapA}, std::pair{m_capB, kCapB}}) {
            combo->addItems({common::LoadResString(22012), common::LoadResString(22013)});
            // The first entry stands for a set bit and the second for a clear one: 1 selects index
            // 0 and 0 selects index 1. commit() turns it round in the same way, so an untouched
            // list writes back the state it was read from.
            netlib::skipFailure(
                [&] { combo->setCurrentIndex(m_node->Param(170)->Field(field)->FieldVal() == 0 ? 1 : 0); });
        }
    }
    netlib::skipFailure([&] { UpdateWarning('A'); });
    netlib::skipFailure([&] { UpdateWarning('B'); });

    netlib::skipFailure([&] {
        // A tick needs the feature bit in 390 as well as the input's own bit in 396. With "Node
        // Stop" at 0 and "Not Input A" at 1 the box for A stays clear.
        const bool on = val(390, QStringLiteral("Node Stop")) == 1;
        m_chkA[RowNodeStop]->setChecked(on && val(396, kNotA) == 1);
        m_chkB[RowNodeStop]->setChecked(on && val(396, kNotB) == 1);
    });
    if (adv) {
        netlib::skipFailure([&] {
            // The same two-part test as for the node stop, with the input bits taken from 395.
            const bool on = val(390, QStringLiteral("Trigger")) == 1;
            m_chkA[RowTrigger]->setChecked(on && val(395, kInA) == 1);
            m_chkB[RowTrigger]->setChecked(on && val(395, kInB) == 1);
        });
        // Torque and limit boxes follow the 413 flags directly. This has to come after the
        // alignment, which has by now matched those flags to the set-up.
        netlib::skipFailure([&] { m_chkA[RowTorque]->setChecked(val(413, kTrqA) == 1); });
        netlib::skipFailure([&] { m_chkB[RowTorque]->setChecked(val(413, kTrqB) == 1); });
    } else {
        // The boxes are cleared expressly, because ticks from an advanced node bound earlier would
        // otherwise stay and be read by commit().
        for (int row : {RowTorque, RowTrigger}) {
            m_chkA[std::size_t(row)]->setChecked(false);
            m_chkB[std::size_t(row)]->setChecked(false);
        }
    }
    netlib::skipFailure([&] { m_chkA[RowLimit]->setChecked(val(413, kLimitA) == 1); });
    netlib::skipFailure([&] { m_chkB[RowLimit]->setChecked(val(413, kLimitB) == 1); });

    // The watched fields.
    for (char in : {'A', 'B'}) {
        // These four flags have no box in the dialog, so a change to one of them can affect only
        // the warning.
        for (const char* what : {"Enable", "Timer Reset", "Attention", "Home Sensor"})
            watch(otherFlag(in, what), [this, in] { UpdateWarning(in); });
        watch(in == 'A' ? kLimitA : kLimitB, [this, in] {
            UpdateActionRows();
            UpdateWarning(in);
        });
        // Unlike the limit flag above, a changed torque flag also moves its box.
        watch(in == 'A' ? kTrqA : kTrqB, [this, in] {
            {
                // Without the guard, setChecked would raise toggled and checkClicked would write
                // flags back to the node in answer to a change that came from it.
                BusyGuard g(*this);
                (in == 'A' ? m_chkA : m_chkB)[RowTorque]->setChecked(val(413, in == 'A' ? kTrqA : kTrqB) ==
                                                                     1);
            }
            UpdateActionRows();
            UpdateWarning(in);
        });
    }
    netlib::skipFailure([&] {
        // Connected by hand because watch() serves parameter 413 only. A change of this field
        // affects the whole dialog, hence the full UpdateEnabling.
        m_watches.push_back(connect(fld(62, QStringLiteral("Advanced Model")), &netlib::FieldObj::UpdateView,
                                    this, [this] { netlib::skipFailure([this] { UpdateEnabling(); }); }));
    });
    // Comes last because the enabling of the boxes depends on the ticks set above.
    netlib::skipFailure([&] { UpdateEnabling(); });
}

void frmInputSetup::BindNetwork(netlib::NetLib* net) {
    SetupDialog::BindNetwork(net);
    // Without a network object the dialog stays busy: ticks, the limit-switch
    // button and OK do nothing.
    m_busy = net == nullptr;
}

void frmInputSetup::ReleaseNodeRefs() {
    // The connections are cut before the cached fields and the node are dropped, so no handler can
    // run against an emptied cache. Afterwards commit() meets a null node and writes nothing.
    for (auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    m_fields.clear();
    dropNetwork();
    m_node = nullptr;
    m_canEdit = false;
}

// ---------------------------------------------------------------------------
// Enabling and warnings
// ---------------------------------------------------------------------------

void frmInputSetup::UpdateEnabling() {
    const bool adv = advanced();
    const bool e = m_canEdit;
    const QString tip = adv ? QString() : common::LoadResString(22016);
    // This is a latch: once the mode has been seen the dialog stays locked, even if the mode
    // changes later, until resetDesign clears it.
    if (opMode() == kStepAndDirMode) m_stepAndDirSeen = true;
    if (m_stepAndDirSeen) {
        m_frame->setEnabled(false);
        for (auto* l : m_headingLbl)
            l->setEnabled(false);
        for (int row = 0; row < 4; ++row) {
            m_chkA[std::size_t(row)]->setEnabled(false);
            m_chkB[std::size_t(row)]->setEnabled(false);
            m_actionLbl[std::size_t(row)]->setEnabled(false);
        }
        for (auto* b : {m_stopTypeSetup, m_trqLimSetup, m_limitSwitchSetup, m_ok})
            b->setEnabled(false);
        m_posnFrame->setEnabled(false);
        m_capA->setEnabled(false);
        m_capB->setEnabled(false);
        for (auto* l : m_posnLbl)
            l->setEnabled(false);
        m_stepAndDir->show();
        // The explaining note alone still follows the edit right; the controls around it are
        // disabled whatever that right is.
        m_stepAndDir->setEnabled(e);
        m_advancedOnly->hide();
    } else {
        m_frame->setEnabled(true);
        m_ok->setEnabled(true);
        colourFrameCaption(m_frame, e);
        for (auto* l : m_headingLbl)
            l->setEnabled(e);
        for (int row : {RowNodeStop, RowLimit})
            m_actionLbl[std::size_t(row)]->setEnabled(e);
        for (int row : {RowTorque, RowTrigger}) {
            m_actionLbl[std::size_t(row)]->setEnabled(e);
            // The hint is set on both boxes and the label so that it appears anywhere in the row.
            // On an advanced model the text is empty, which removes a hint left by an earlier
            // node.
            for (QWidget* w : {static_cast<QWidget*>(m_chkA[std::size_t(row)]),
                               static_cast<QWidget*>(m_chkB[std::size_t(row)]),
                               static_cast<QWidget*>(m_actionLbl[std::size_t(row)])})
                w->setToolTip(tip);
            // Enabled state and caption colour say different things here: the first follows the
            // edit right, the second the model.
            colourFrameCaption(m_actionLbl[std::size_t(row)], adv);
        }
        m_posnFrame->setEnabled(e);
        m_posnFrame->setToolTip(tip);
        colourFrameCaption(m_posnFrame, adv);
        // The lists need both conditions. With the edit right but no advanced model, the frame is
        // enabled while the two lists in it are not.
        m_capA->setEnabled(e && adv);
        m_capB->setEnabled(e && adv);
        for (auto* l : m_posnLbl) {
            l->setEnabled(e);
            l->setToolTip(tip);
            colourFrameCaption(l, adv);
        }
        m_advancedOnly->setEnabled(e);
        m_advancedOnly->setVisible(!adv);
        // Has to follow the enabling of the frame and decides the boxes and set-up buttons, which
        // this branch does not set itself.
        UpdateActionRows();
    }
    // The captions are built afresh from their resource texts on each call, so repeated calls
    // cannot pile up stars, and a change to an advanced model removes them.
    const QString star = adv ? QString() : QStringLiteral("*");
    m_actionLbl[RowTorque]->setText(common::LoadResString(22005) + star);
    m_actionLbl[RowTrigger]->setText(common::LoadResString(22006) + star);
    m_posnFrame->setTitle(common::LoadResString(18209) + star);
    // The notes below the frames come and go with the node: the window keeps room for them.
    if (QLayout* l = layout()) {
        // Wrapped text needs more height in a narrower window, so the need is worked out for the
        // present width where the layout supports that. The window only grows: at height 300 a
        // need of 340 enlarges it, and a need of 260 leaves it alone.
        const int need = l->hasHeightForWidth() ? l->totalHeightForWidth(width()) : l->totalSizeHint().height();
        if (height() < need) resize(width(), need);
    }
}

void frmInputSetup::UpdateActionRows() {
    // The field watches call this method directly. Without this test they would enable controls
    // again that UpdateEnabling has locked.
    if (m_stepAndDirSeen) return;
    // The set-up buttons follow the flags held by the node and not the boxes, so a tick the node
    // refused does not open its button. If a read fails, the button keeps its previous state.
    netlib::skipFailure(
        [&] { m_limitSwitchSetup->setEnabled(val(413, kLimitA) == 1 || val(413, kLimitB) == 1); });
    netlib::skipFailure(
        [&] { m_trqLimSetup->setEnabled(advanced() && (val(413, kTrqA) == 1 || val(413, kTrqB) == 1)); });
    netlib::skipFailure([&] { m_stopTypeSetup->setEnabled(val(413, kStopA) == 1 || val(413, kStopB) == 1); });
    EnablingState s;
    s.operationalMode = opMode();
    s.advanced = advanced();
    s.canEdit = m_canEdit;
    // The ticks of both inputs are gathered before the first box is decided, since checkBoxEnabled
    // is given the complete state for each box.
    for (int row = 0; row < 4; ++row) {
        s.tickedA[std::size_t(row)] = m_chkA[std::size_t(row)]->isChecked();
        s.tickedB[std::size_t(row)] = m_chkB[std::size_t(row)]->isChecked();
    }
    for (int row = 0; row < 4; ++row) {
        m_chkA[std::size_t(row)]->setEnabled(checkBoxEnabled(s, 'A', row));
        m_chkB[std::size_t(row)]->setEnabled(checkBoxEnabled(s, 'B', row));
    }
}

void frmInputSetup::UpdateWarning(char input) {
    // The first flag covers the actions that have a box here, the second the uses that do not.
    // With "Input A as Trigger" and "Input A as Enable" both at 1, both become true and
    // inputWarning decides on that pair. A flag that cannot be read counts as not set.
    bool shown = false, other = false;
    for (const char* what : {"Node Stop", "Torque Limiter", "Trigger", "Limit Sensor"})
        netlib::skipFailure([&] { shown = shown || val(413, otherFlag(input, what)) == 1; });
    for (const char* what : {"Enable", "Timer Reset", "Attention", "Home Sensor"})
        netlib::skipFailure([&] { other = other || val(413, otherFlag(input, what)) == 1; });
    (input == 'A' ? m_warnA : m_warnB)->setVisible(inputWarning(shown, other));
}

// ---------------------------------------------------------------------------
// Clicks
// ---------------------------------------------------------------------------

void frmInputSetup::checkClicked(char input) {
    if (m_busy) return;
    const auto& boxes = input == 'A' ? m_chkA : m_chkB;
    // All four ticks of the input are passed on, not just the changed one, because tickWrites
    // derives the flags from the whole column.
    std::array<bool, 4> ticked{};
    for (int row = 0; row < 4; ++row)
        ticked[std::size_t(row)] = boxes[std::size_t(row)]->isChecked();
    bool failed = false;
    for (const FlagWrite& w : tickWrites(input, ticked)) {
        // Caught for each write separately, so the remaining flags are still tried after a
        // refusal.
        try {
            fld(413, w.field)->setFieldVal(w.value);
        } catch (const std::exception&) {
            failed = true;
        }
    }
    // A write the node refused: the boxes show what the node holds.
    if (failed) refreshBoxes(input);
    // Runs after refreshBoxes, so the enabling is worked out from the corrected ticks.
    netlib::skipFailure([this] { UpdateActionRows(); });
    netlib::skipFailure([&] { UpdateWarning(input); });
}

void frmInputSetup::refreshBoxes(char input) {
    // The guard keeps setChecked below from ending up in checkClicked, which would write again and
    // could call this method once more.
    BusyGuard busy(*this);
    auto& boxes = input == 'A' ? m_chkA : m_chkB;
    // The order must match the row numbers, as the index picks both the field and the box.
    const std::array<QString, 4> fields = {otherFlag(input, "Node Stop"), otherFlag(input, "Torque Limiter"),
                                           otherFlag(input, "Trigger"), otherFlag(input, "Limit Sensor")};
    for (int row = 0; row < 4; ++row) {
        // The field is fetched again before it is read, so the box does not show a stale value.
        // The two steps are wrapped separately: if the refresh fails, the box still takes the
        // value the field holds.
        netlib::skipFailure([&] { fld(413, fields[std::size_t(row)])->RefreshField(); });
        netlib::skipFailure(
            [&] { boxes[std::size_t(row)]->setChecked(val(413, fields[std::size_t(row)]) == 1); });
    }
}

void frmInputSetup::raiseSetup(void (frmInputSetup::*signal)(), bool guardBusy) {
    if (guardBusy && m_busy) return;
    // The signal is emitted through a member pointer, and an error thrown by a directly connected
    // receiver ends here.
    netlib::skipFailure([&] { emit(this->*signal)(); });
}

// ---------------------------------------------------------------------------
// OK and Cancel
// ---------------------------------------------------------------------------

bool frmInputSetup::commit() {
    if (m_busy) return false;
    if (!m_node) {
        // Set even though nothing was written, so that closeEvent does not try to restore values
        // without a node.
        m_ended = true;
        if (!reportReleased()) return true;
        return true;
    }
    // Without the edit right the call returns true with no writes, and m_ended keeps closeEvent
    // from restoring.
    if (!m_canEdit) {
        m_ended = true;
        return true;
    }
    const bool a3 = m_chkA[RowLimit]->isChecked(), b3 = m_chkB[RowLimit]->isChecked();
    const bool a1 = m_chkA[RowTorque]->isChecked(), b1 = m_chkB[RowTorque]->isChecked();
    // Stops at the first value that is not zero. A field missing from the cache throws out of
    // commit(), which is harmless at this point because no write has been started.
    auto allZero = [&](std::initializer_list<std::pair<int, QString>> list) {
        for (const auto& [p, f] : list)
            if (val(p, f) != 0) return false;
        return true;
    };
    // Shows the message, opens the matching set-up and returns false, so commit() ends without
    // writing. The user has to confirm again after completing the set-up.
    auto ask = [&](bool limits, void (frmInputSetup::*signal)()) {
        platform::Dialogs::instance().msgBox(common::LoadResString(limits ? 22017 : 22020) +
                                                 QStringLiteral("\r\n\r\n") + common::LoadResString(22018),
                                             kExclamation, common::LoadResString(limits ? 22019 : 22021));
        raiseSetup(signal, false);
        return false;
    };
    // The checks read the node; a field it lacks ends OK with nothing written.
    if ((a3 || b3) && val(390, kPos) == 0 && val(390, kNeg) == 0)
        return ask(true, &frmInputSetup::ShowLimSwitchSetup);
    // Tested for each input separately. The positive limit may be on with only input B as its
    // source, and then A is ticked without having any effect of its own.
    if (a3 && allZero({{403, kInA}, {403, kNotA}, {404, kNotA}, {404, kInA}}))
        return ask(true, &frmInputSetup::ShowLimSwitchSetup);
    if (b3 && allZero({{403, kNotB}, {403, kInB}, {404, kNotB}, {404, kInB}}))
        return ask(true, &frmInputSetup::ShowLimSwitchSetup);
    // With neither torque box ticked the && stops before the foldback fields are read. That
    // matters because BindNode takes those fields only on an advanced model.
    if ((a1 || b1) && val(390, kPlusF) == 0 && val(390, kMinusF) == 0)
        return ask(false, &frmInputSetup::ShowTorqueLimSetup);
    if (a1 && allZero({{401, kNotA}, {401, kInA}, {402, kNotA}, {402, kInA}}))
        return ask(false, &frmInputSetup::ShowTorqueLimSetup);
    if (b1 && allZero({{401, kNotB}, {401, kInB}, {402, kNotB}, {402, kInB}}))
        return ask(false, &frmInputSetup::ShowTorqueLimSetup);

    // The writes are only listed here, and runWrites carries them out. Each entry holds a name for
    // the message, the write itself and a check that returns a reason for refusal.
    std::vector<Write> writes;
    // A value that follows the writes before it is asked, before anything is written, as the motor has it now.
    auto set = [&](int p, const QString& f, std::function<std::int64_t()> v) {
        // The value is passed as a function and asked for when the write runs, so it can depend on
        // the writes before it.
        writes.push_back({QStringLiteral("%1 \"%2\"").arg(paramName(p), f),
                          [this, p, f, v](const netlib::UserEdit& user) { fld(p, f)->setFieldVal(v(), user); },
                          [this, p, f, v] { return heldFieldRefusal(p, f, v()); }});
    };
    // The feature's bit is cleared only once no input uses it any more.
    auto clearUnused = [&](int p, const QString& feature) {
        writes.push_back({QStringLiteral("%1 \"%2\"").arg(paramName(390), feature),
                          [this, p, feature](const netlib::UserEdit& user) {
                              // Tested when the write runs, after the input bits have been
                              // cleared. If anything else in the parameter is still set, the
                              // feature bit in 390 is left alone.
                              if (whole(p) == 0) fld(390, feature)->setFieldVal(0, user);
                          },
                          [this, p, feature] { return whole(p) == 0 ? heldFieldRefusal(390, feature, 0) : QString(); }});
    };
    auto fixed = [](std::int64_t v) { return [v] { return v; }; };
    // Gives 1 if anything in the parameter is set and 0 otherwise, for example 1 for a value of 2.
    // Because it is read late, it sees the source bits as the earlier writes left them.
    auto fromWhole = [this](int p) { return [this, p]() -> std::int64_t { return whole(p) == 0 ? 0 : 1; }; };
    const bool a0 = m_chkA[RowNodeStop]->isChecked(), b0 = m_chkB[RowNodeStop]->isChecked();
    const QString nodeStop = QStringLiteral("Node Stop");
    // The order differs by case. A feature in use is switched on before its input bits are set; an
    // unused one loses its input bits first, since clearUnused looks at what remains in 396.
    if (a0 || b0) {
        set(390, nodeStop, fixed(1));
        set(396, kNotA, fixed(a0));
        set(396, kNotB, fixed(b0));
    } else {
        set(396, kNotA, fixed(0));
        set(396, kNotB, fixed(0));
        clearUnused(396, nodeStop);
    }
    if (advanced()) {
        const bool a2 = m_chkA[RowTrigger]->isChecked(), b2 = m_chkB[RowTrigger]->isChecked();
        const QString trigger = QStringLiteral("Trigger");
        // Same order as for the node stop, with 395 holding the input bits.
        if (a2 || b2) {
            set(390, trigger, fixed(1));
            set(395, kInA, fixed(a2));
            set(395, kInB, fixed(b2));
        } else {
            set(395, kInA, fixed(0));
            set(395, kInB, fixed(0));
            clearUnused(395, trigger);
        }
        // Only an unticked input has its sources cleared. Those of a ticked input stay as the
        // torque set-up left them. Both clearing steps must precede the foldback writes, which are
        // derived from what is left in 401 and 402.
        if (!a1)
            for (auto [p, f] :
                 std::vector<std::pair<int, QString>>{{402, kNotA}, {402, kInA}, {401, kNotA}, {401, kInA}})
                set(p, f, fixed(0));
        if (!b1)
            for (auto [p, f] :
                 std::vector<std::pair<int, QString>>{{402, kNotB}, {402, kInB}, {401, kNotB}, {401, kInB}})
                set(p, f, fixed(0));
        set(390, kPlusF, fromWhole(401));
        set(390, kMinusF, fromWhole(402));
        // Index 0 writes 1 and any other index writes 0, the reverse of how BindNode selected the
        // entry.
        const int capA = m_capA->currentIndex(), capB = m_capB->currentIndex();
        writes.push_back(fieldWrite(170, kCapA, capA == 0 ? 1 : 0));
        writes.push_back(fieldWrite(170, kCapB, capB == 0 ? 1 : 0));
    }
    // Clears the sources of an unticked input before the limit features are derived from 403 and
    // 404. With A unticked and "Input B" set in 403, A's bits go, the parameter stays above zero
    // and "In Positive Limit" is written as 1.
    if (!a3)
        for (auto [p, f] :
             std::vector<std::pair<int, QString>>{{404, kNotA}, {404, kInA}, {403, kInA}, {403, kNotA}})
            set(p, f, fixed(0));
    if (!b3)
        for (auto [p, f] :
             std::vector<std::pair<int, QString>>{{404, kNotB}, {404, kInB}, {403, kNotB}, {403, kInB}})
            set(p, f, fixed(0));
    set(390, kNeg, fromWhole(404));
    set(390, kPos, fromWhole(403));
    // Applies only when no input is a limit sensor any more. The mask keeps the bits worth 2 and 4
    // and drops the rest: 7 becomes 6, 5 becomes 4 and 1 becomes 0. The mode is read when the
    // write runs, not when the list is built.
    if (!a3 && !b3) set(171, kLsm, [this] { return val(171, kLsm) & 6; });
    // The writes depend on the ones before them: the first failure ends them, and
    // the message names what did not reach the motor; the dialog stays open.
    const bool done = runWrites(writes, CommitRule::StopAtFirst);
    // After a failed run m_ended stays false, so closing the dialog still puts the recorded values
    // back.
    if (done) m_ended = true;
    return done;
}

bool frmInputSetup::restoreSnapshot() {
    BusyGuard busy(*this);
    // Asked again because the answer may differ from the one at the time of the snapshot. Entries
    // that need the advanced model are passed over if it no longer applies.
    const bool advNow = advanced();
    QStringList failed;
    for (const SnapshotEntry& s : m_snapshot) {
        const bool advancedOnly = s.param == 401 || s.param == 402 || s.field == kPlusF || s.field == kMinusF;
        if (advancedOnly && !advNow) continue;
        // Only what differs from what the dialog found is put back.
        bool same = false;
        // A failed read leaves this false, so the write is still tried and, if it fails too, the
        // field is named in the message.
        netlib::skipFailure([&] { same = val(s.param, s.field) == s.value; });
        if (same) continue;
        // One refused field does not end the restore; the rest are still written and the failures
        // are reported together at the end.
        try {
            fld(s.param, s.field)->setFieldVal(s.value);
        } catch (const std::exception&) {
            failed << QStringLiteral("%1 \"%2\"").arg(paramName(s.param), s.field);
        }
    }
    if (failed.isEmpty()) return true;
    platform::Dialogs::instance().msgBox(common::LoadResString(22086) + u'\n' + failed.join(u'\n'), kExclamation,
                                         windowTitle());
    return false;
}

void frmInputSetup::closeEvent(QCloseEvent* e) {
    // The close box acts as Cancel: writes the user never confirmed do not stay in the motor.
    if (isLoaded() && !m_ended && !m_snapshot.empty()) restoreSnapshot();
    // Set whatever the outcome of the restore, so a second close event does not repeat it. The
    // result is not examined here: after a failed restore the user has had the message and the
    // close event goes on to the base class.
    m_ended = true;
    SetupDialog::closeEvent(e);
}

void frmInputSetup::unloadSteps() {
    ReleaseNodeRefs();
}

} // namespace halvane
