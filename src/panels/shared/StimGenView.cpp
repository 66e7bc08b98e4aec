/*
 * Builds and runs the generator group of a motor or tuning panel: type list, four value editors,
 * two move buttons, stop button and indicator. The host supplies the node, the access rules and a
 * shared updating flag; the options supply the layout and the differences between the two panels.
 * bindGenerator connects the node's generator and fills the list, and UpdateStimView then brings
 * every control in line with the generator's type and run mode. Clicks go to the generator through
 * StimStartStop or a user write, and its signals come back as requests for another refresh.
 */
#include "panels/shared/StimGenView.h"
#include "uitools/DeliberateControl.h"

#include "panels/shared/PanelControls.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/UserWrite.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QFont>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>

#include <cmath>

namespace panels {

namespace {

// The rectangle carries twips in its four numbers and comes back in pixels; the option layouts go
// through here before they reach setGeometry.
QRect tw(const QRect& r) {
    return twipsRect(r.x(), r.y(), r.width(), r.height());
}

QFont moveFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setPointSizeF(12.75);
    f.setBold(true);
    return f;
}

// A missing value object counts as 0, which for a run mode means not running.
double valueOf(netlib::ValueObj* v) {
    return v ? v->Value()->DblValue() : 0.0;
}

// Works on a copy of the widget's font, so its family and size stay as they were.
void setBold(QWidget* w, bool on) {
    QFont f = w->font();
    f.setBold(on);
    w->setFont(f);
}

} // namespace

// For these types the stop button turns into a reverse button and the period editor stays
// disabled; see UpdateStimView and stopCmd_Click.
bool isReversingMoveType(int type) {
    return type == 5 || type == 9;
}

// Shares the amplitude and limit editing of the reversing types, but here the move period can be
// edited as well.
bool isMoveType(int type) {
    return type == 6 || type == 7 || type == 10 || type == 11;
}

// Types 1 to 4 stay out of the list when it is filled. Because listFollowsType is set,
// updateTypeList adds one of them back while it is the generator's current type.
StimGenViewOptions StimGenViewOptions::motorPanel() {
    StimGenViewOptions o;
    o.skippedTypes = {1, 2, 3, 4};
    o.reselectType = true;
    o.listFollowsType = true;
    o.stoppedUpdatesMoveStop = false;
    o.frameCaption = QStringLiteral("Move Generator");
    o.velLimitCaption = QStringLiteral("Velocity");
    o.accLimitCaption = QStringLiteral("Acceleration");
    o.warnTriangleName = QStringLiteral("warnTriangle_0");
    // The group and its editors take the room up to the buttons on the left and the jog group on
    // the right: a caption, its value and its unit ("Acceleration", "1000000", "counts/sec/sec"),
    // and the longest generator's name the list shows (a tuning stimulus's, listed while the tuner
    // runs it: "Back and Forth Moves (Dwell)"), fit in the font a machine without Arial falls back
    // on too. The list reaches the warning triangle.
    o.frame = {1665, 90, 3285, 2925};
    o.typeCombo = {90, 315, 2850, 345};
    o.amplitude = {90, 750, 3060, 315};
    o.velLimit = {90, 1155, 3060, 315};
    o.accLimit = {90, 1560, 3060, 315};
    o.period = {90, 1965, 3060, 315};
    o.move0 = {120, 2475, 750, 300};
    o.indicator = {915, 2475, 270, 315};
    o.move1 = {1290, 2475, 750, 300};
    o.stop = {2265, 2475, 750, 300};
    o.stopBox = {2220, 2445, 840, 375};
    o.warnTriangle = {2940, 195, 240, 240};
    return o;
}

// Leaves out type 4 alone. The list keeps the entries it was filled with, and a current type that
// is not among them leaves the list with no selection.
StimGenViewOptions StimGenViewOptions::tuningPanel() {
    StimGenViewOptions o;
    o.skippedTypes = {4};
    o.reselectType = false;
    o.listFollowsType = false;
    o.stoppedUpdatesMoveStop = true;
    o.frameCaption = QStringLiteral("Tuning Stimulus");
    o.warnTriangleName = QStringLiteral("warnTriangle");
    // Wider than the motor panel's group: its limit editors show the generator's own captions
    // ("Acceleration Limit" with "counts/sec/sec"), and its list the longest generator's name
    // ("Back and Forth Moves (Dwell)"), whole also in the font a machine without Arial falls back on.
    o.frame = {90, 195, 3780, 2880};
    o.typeCombo = {120, 240, 2970, 345};
    o.amplitude = {120, 675, 3540, 315};
    o.velLimit = {120, 1095, 3540, 315};
    o.accLimit = {120, 1500, 3540, 315};
    o.period = {120, 1920, 3540, 315};
    o.move0 = {120, 2430, 750, 300};
    o.indicator = {915, 2430, 270, 315};
    o.move1 = {1290, 2430, 750, 300};
    o.stop = {2265, 2430, 750, 300};
    o.stopBox = {2220, 2400, 840, 375};
    o.warnTriangle = {3390, 195, 240, 240};
    return o;
}

// Creates the controls without any generator; the editors have no value object until
// UpdateStimView runs with a node that has one. The host is held by reference and must outlive the
// view.
StimGenView::StimGenView(QWidget* container, StimGenViewHost& host, StimGenViewOptions options)
    : QObject(container), m_host(host), m_options(std::move(options)) {
    stimGenFrame = new QGroupBox(m_options.frameCaption, container);
    stimGenFrame->setObjectName(QStringLiteral("stimGenFrame"));
    stimGenFrame->setGeometry(tw(m_options.frame));

    stimTypeCombo = new QComboBox(stimGenFrame);
    stimTypeCombo->setObjectName(QStringLiteral("stimTypeCombo"));
    stimTypeCombo->setGeometry(tw(m_options.typeCombo));
    // The activated signal comes from a user's choice and not from setCurrentIndex, so selecting
    // the type in code does not come back as a click.
    connect(stimTypeCombo, &QComboBox::activated, this, [this](int) { stimTypeCombo_Click(); });

    const auto editor = [this](const QString& name, const QString& key, const QString& caption, const QRect& r,
                               bool enabled) {
        auto* e = new controls::ParamEditor(stimGenFrame);
        e->setObjectName(name);
        e->setParamKey(key);
        e->setInitialText(common::LoadResString(17004));
        // An empty caption sets no description here. The amplitude editor gets its own later,
        // since UpdateStimView picks the text by type.
        if (!caption.isEmpty()) e->setUserDescription(caption);
        e->setGeometry(tw(r));
        e->setEditorWidth(common::Twips::toPixelsX(900));
        e->setUnitsFontScale(80);
        if (!enabled) setCtlEnabled(e, false);
        return e;
    };
    stimAmplitudeTxt = editor(QStringLiteral("stimAmplitudeTxt"), QStringLiteral("StimAmpl"), {}, m_options.amplitude,
                              true);
    stimAmplitudeTxt->setUseLimits(true);
    stimVelLimitTxt = editor(QStringLiteral("stimVelLimitTxt"), QStringLiteral("StimPer"), m_options.velLimitCaption,
                             m_options.velLimit, false);
    stimAccLimitTxt = editor(QStringLiteral("stimAccLimitTxt"), QStringLiteral("StimPer"), m_options.accLimitCaption,
                             m_options.accLimit, false);
    stimPeriodTxt = editor(QStringLiteral("stimPeriodTxt"), QStringLiteral("StimPer"), {}, m_options.period, false);

    // Index 0 is the minus button and 1 the plus button. The click handler passes this index on as
    // the direction, so captions, rectangles and indices must keep the same order.
    const QRect moveRects[2] = {m_options.move0, m_options.move1};
    const QString moveCaptions[2] = {QStringLiteral("\u2013"), QStringLiteral("+")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QPushButton(moveCaptions[i], stimGenFrame);
        b->setObjectName(QStringLiteral("moveCmd_%1").arg(i));
        b->setFont(moveFont());
        b->setGeometry(tw(moveRects[i]));
        connect(b, &QPushButton::clicked, this, [this, i] { moveCmd_Click(i); });
        uitools::makeDeliberate(b); // it starts a move
        moveCmd[i] = b;
    }

    stimIndicator = new controls::LEDcontrol(stimGenFrame);
    stimIndicator->setObjectName(QStringLiteral("stimIndicator"));
    stimIndicator->setOffColor(QColor(64, 0, 0));
    stimIndicator->setGeometry(tw(m_options.indicator));

    // Made before the stop button, so the button is stacked above it. The box starts 45 twips
    // further left and 30 higher, which leaves its border visible around the button.
    stopBox = new ShapeBox(stimGenFrame);
    stopBox->setObjectName(QStringLiteral("stopBox"));
    stopBox->setGeometry(tw(m_options.stopBox));
    stopBox->setVisible(false);

    stopCmd0 = new QPushButton(QStringLiteral("Stop"), stimGenFrame);
    stopCmd0->setObjectName(QStringLiteral("stopCmd_0"));
    stopCmd0->setGeometry(tw(m_options.stop));
    connect(stopCmd0, &QPushButton::clicked, this, [this] { stopCmd_Click(0); });

    warnTriangle = new ImageBox(stimGenFrame);
    warnTriangle->setObjectName(m_options.warnTriangleName);
    warnTriangle->setGeometry(tw(m_options.warnTriangle));
    // The picture is drawn at the widget's current size, so the geometry has to be set first.
    warnTriangle->setPixmap(warningTrianglePicture(warnTriangle->size()));
    warnTriangle->setToolTip(QStringLiteral(":17012:SWLims ignored until homed"));
    warnTriangle->setVisible(false);
}

StimGenView::~StimGenView() = default;

netlib::StimGenObj* StimGenView::stimGen() const {
    return m_stimGen.data();
}

// Drops the connections to the previous generator before taking the new one; otherwise the old one
// would go on changing this view, and setting the same generator twice would run each handler
// twice per signal. Null just detaches.
void StimGenView::setStimGen(netlib::StimGenObj* gen) {
    if (m_stimGen) disconnect(m_stimGen, nullptr, this, nullptr);
    m_stimGen = gen;
    if (!gen) return;
    connect(gen, &netlib::StimGenObj::ErrorMsg, this, &StimGenView::m_stimGen_ErrorMsg);
    connect(gen, &netlib::StimGenObj::ModeChanged, this, &StimGenView::m_stimGen_ModeChanged);
    connect(gen, &netlib::StimGenObj::ProfileStop, this, &StimGenView::m_stimGen_ProfileStop);
    // The direct connection makes the handler run before the emit returns. The emitter reads the
    // answer from the handled reference, which a queued call could not deliver in time.
    connect(gen, &netlib::StimGenObj::Stopped, this, &StimGenView::m_stimGen_Stopped);
    connect(gen, &netlib::StimGenObj::TrackingLimSetup, this, &StimGenView::m_stimGen_TrackingLimSetup,
            Qt::DirectConnection);
    connect(gen, &netlib::StimGenObj::UpdateView, this, &StimGenView::m_stimGen_UpdateView);
}

// Without a generator the list ends up empty and m_typeFound stays true, so selectFallbackType has
// nothing to do. The editors are not touched here; UpdateStimView binds them.
void StimGenView::bindGenerator(netlib::PhysDriveObj* node) {
    netlib::StimGenObj* gen = nullptr;
    netlib::skipFailure([&] { gen = node ? node->StimGen() : nullptr; });
    setStimGen(gen);
    stimTypeCombo->clear();
    m_typeFound = true;
    if (!gen) return;
    m_typeFound = fillTypeList(stimTypeCombo, node->StimTypeList(), gen->StimType(), m_options.skippedTypes);
}

bool StimGenView::fillTypeList(QComboBox* combo, const netlib::NetList<netlib::ValNumObj>* types, int current,
                               const QList<int>& skipped) {
    combo->clear();
    // Without a type list, one placeholder entry with number 0 is shown, and the false result lets
    // selectFallbackType choose a type.
    if (!types) {
        combo->addItem(common::LoadResString(17004), 0);
        return false;
    }
    bool found = false;
    for (netlib::ValNumObj* item : *types) {
        if (!item) continue;
        // Tested before the skip, so the result tells whether the node knows the type, not whether
        // it is listed. With current type 2 and types 1 to 4 skipped, the answer is true although
        // no entry for 2 is added.
        if (item->ItemNumber() == current) found = true;
        if (skipped.contains(item->ItemNumber())) continue;
        combo->addItem(item->ItemName(), item->ItemNumber());
    }
    return found;
}

// Acts on the result of the last bindGenerator: when the node's list did not contain the current
// type, the generator is put on type 2.
void StimGenView::selectFallbackType() {
    if (m_stimGen && !m_typeFound) netlib::skipFailure([&] { m_stimGen->SelectType(2); });
}

// Takes the value objects away from all four editors, so they no longer refer to the node's
// parameters. The next UpdateStimView with a generator binds them again.
void StimGenView::unbindEditors() {
    for (controls::ParamEditor* e : {stimAmplitudeTxt, stimVelLimitTxt, stimAccLimitTxt, stimPeriodTxt})
        e->setValueObjRef(nullptr);
}

double StimGenView::runMode() const {
    return m_stimGen ? valueOf(m_stimGen->RunMode()) : 0.0;
}

// Refreshes in a fixed order: indicator and busy state first, then editor bindings, enabling, tab
// stops and finally the list. Results are preset before the guarded calls, so a step that fails
// leaves a usable default for those after it.
void StimGenView::UpdateStimView() {
    netlib::PhysDriveObj* node = m_host.stimNode();
    if (!node) return;
    netlib::StimGenObj* gen = nullptr;
    netlib::skipFailure([&] { gen = node->StimGen(); });
    if (!gen) return;

    if (m_options.reselectType) netlib::skipFailure([&] { gen->SelectType(gen->StimType()); });

    bool byMode = false;
    netlib::skipFailure([&] { byMode = node->Adapter() && node->Adapter()->StimStatusByMode(); });

    bool busy = false;
    // The adapter decides what counts as busy. By mode, any run mode other than 0 does; otherwise
    // just 5, 6, 7, 10 and 11 do, or a profile that is still stopping. Run mode 3 is therefore
    // busy in the first case and not in the second.
    if (byMode) {
        netlib::skipFailure([&] {
            busy = valueOf(gen->RunMode()) != 0;
            stimIndicator->setState(busy);
        });
    } else {
        netlib::skipFailure([&] { stimIndicator->setState(gen->Running()); });
        netlib::skipFailure([&] { m_host.updateMoveStopEnable(); });
        netlib::skipFailure([&] {
            const double rm = valueOf(gen->RunMode());
            busy = rm == 5 || rm == 6 || rm == 7 || rm == 10 || rm == 11;
        });
        // Added outside the guarded block, so a stopping profile counts as busy even when the run
        // mode could not be read.
        busy = busy || m_profileStopping;
    }

    // The editor is bound again only when the generator hands out a different amplitude object.
    netlib::skipFailure([&] {
        if (stimAmplitudeTxt->ValueObjRef() != gen->Amplitude())
            stimAmplitudeTxt->setValueObjRef(gen->Amplitude());
    });

    const int type = gen->StimType();
    netlib::skipFailure([&] {
        if (!isReversingMoveType(type)) {
            stimIndicator->setVisible(true);
            stopCmd0->setText(QStringLiteral("Stop"));
            setBold(stopCmd0, false);
            setBold(moveCmd[0], true);
            setBold(moveCmd[1], true);
        } else {
            // The bold move button shows where the next reversal leads. With an amplitude of 500
            // the minus button is bold, with -500 the plus button, matching the direction
            // stopCmd_Click picks.
            stimIndicator->setVisible(false);
            stopCmd0->setText(QStringLiteral("<>"));
            setBold(stopCmd0, true);
            const bool negative = valueOf(gen->Amplitude()) < 0;
            setBold(moveCmd[0], !negative);
            setBold(moveCmd[1], negative);
        }
    });

    // With the same object still bound, the editor is told to read it again, so a limit changed
    // elsewhere shows up. The velocity limit below works alike.
    netlib::skipFailure([&] {
        if (stimAccLimitTxt->ValueObjRef() != gen->AccLimit())
            stimAccLimitTxt->setValueObjRef(gen->AccLimit());
        else
            stimAccLimitTxt->RefreshValue();
    });
    netlib::skipFailure([&] {
        if (stimVelLimitTxt->ValueObjRef() != gen->VelLimit())
            stimVelLimitTxt->setValueObjRef(gen->VelLimit());
        else
            stimVelLimitTxt->RefreshValue();
    });

    // Moves need all three conditions: not busy, the host enabled and full access. Other types ask
    // for less, see the else branch.
    const bool allowed = !busy && m_host.enabledState() && m_host.fullAccess();
    netlib::skipFailure([&] {
        if (isMoveType(type) || isReversingMoveType(type)) {
            setCtlEnabled(stimAccLimitTxt, allowed);
            // The velocity and amplitude editors follow the state the acceleration editor ended up
            // with, so the three are enabled or disabled together.
            const bool on = ctlEnabled(stimAccLimitTxt);
            setCtlEnabled(stimVelLimitTxt, on);
            setCtlEnabled(stimAmplitudeTxt, on);
            stimAmplitudeTxt->setUserDescription(common::LoadResString(6110));
            // One editor serves two values: the move period for moves and the stimulus period for
            // the other types.
            stimPeriodTxt->setValueObjRef(gen->MovePeriod());
            setCtlEnabled(stimPeriodTxt, isMoveType(type) && on);
        } else {
            setCtlEnabled(stimVelLimitTxt, false);
            setCtlEnabled(stimAccLimitTxt, false);
            stimPeriodTxt->setValueObjRef(gen->Period());
            // Neither busy nor full access is asked here, so period and amplitude stay editable
            // while such a stimulus runs.
            setCtlEnabled(stimPeriodTxt, m_host.enabledState());
            setCtlEnabled(stimAmplitudeTxt, m_host.enabledState());
            stimAmplitudeTxt->setUserDescription(common::LoadResString(6109));
        }
    });

    // Must follow the enabling above, because the tab stops are taken from each editor's resulting
    // state.
    for (controls::ParamEditor* e : {stimAccLimitTxt, stimVelLimitTxt, stimAmplitudeTxt, stimPeriodTxt})
        setTabStop(e, ctlEnabled(e));

    // A reference to the host's own flag, which stimTypeCombo_Click checks before it acts. The
    // former value is put back instead of false, so a refresh inside a larger update does not end
    // that update early.
    bool& updating = m_host.updatingFlag();
    const bool saved = updating;
    updating = true;
    // When the generator fails while the list is brought up to date, the period and amplitude
    // editors are unbound and the list's enabling is left as it was.
    if (!updateTypeList(node, gen)) {
        updating = saved;
        stimPeriodTxt->setValueObjRef(nullptr);
        stimAmplitudeTxt->setValueObjRef(nullptr);
        return;
    }
    UpdateStimTypeEnable();
    updating = saved;
}

bool StimGenView::updateTypeList(netlib::PhysDriveObj* node, netlib::StimGenObj* gen) {
    try {
        const int type = gen->StimType();
        // Clears the selection first, so a negative index further down means that no entry matched
        // the type.
        stimTypeCombo->setCurrentIndex(-1);
        if (!m_options.listFollowsType) {
            for (int i = 0; i < stimTypeCombo->count(); ++i)
                if (stimTypeCombo->itemData(i).toInt() == type) stimTypeCombo->setCurrentIndex(i);
            return true;
        }
        // Drops entries 1 to 4 that are no longer current, such as one added on an earlier
        // refresh. After a removal the next entry moves into position i, so the index must not
        // advance; otherwise that entry would be passed over.
        for (int i = 0; i < stimTypeCombo->count();) {
            const int data = stimTypeCombo->itemData(i).toInt();
            if (data == type) {
                stimTypeCombo->setCurrentIndex(i);
            } else if (data >= 1 && data <= 4) {
                stimTypeCombo->removeItem(i);
                continue;
            }
            ++i;
        }
        // Types 1 to 3 were skipped when the list was filled, so the name is fetched from the
        // node's own list and the entry appended.
        if (stimTypeCombo->currentIndex() < 0 && type >= 1 && type <= 3) {
            if (const auto* types = node->StimTypeList()) {
                for (netlib::ValNumObj* item : *types) {
                    if (!item || item->ItemNumber() != type) continue;
                    stimTypeCombo->addItem(item->ItemName(), type);
                    stimTypeCombo->setCurrentIndex(stimTypeCombo->count() - 1);
                }
            }
        }
        // A type without a name still gets an entry, so the list has a selection after every
        // successful pass. Type 4, for example, shows as "Internal Mode: 4" and goes again once
        // the type changes.
        if (stimTypeCombo->currentIndex() < 0) {
            stimTypeCombo->addItem(QStringLiteral("Internal Mode: %1").arg(type), type);
            stimTypeCombo->setCurrentIndex(stimTypeCombo->count() - 1);
        }
        return true;
    } catch (const netlib::OutsideError&) {
        return false;
    }
}

// The type can be chosen only in run mode 0 and when the host allows it. Without a generator the
// list is disabled, even though runMode() would also give 0.
void StimGenView::UpdateStimTypeEnable() {
    if (!m_stimGen) {
        setCtlEnabled(stimTypeCombo, false);
        return;
    }
    setCtlEnabled(stimTypeCombo, runMode() == 0 ? m_host.stimAllowed() : false);
}

void StimGenView::stimTypeCombo_Click() {
    // The updating flag keeps a change of the list made during a refresh from being written to the
    // generator as a choice of the user.
    if (!m_host.stimNode() || m_host.updatingFlag() || !m_stimGen) return;
    const int index = stimTypeCombo->currentIndex();
    if (index < 0) return;
    const int n = stimTypeCombo->itemData(index).toInt();
    // The user's edit: refused while a procedure holds the generator; the list shows its type again.
    netlib::skipFailure([&] {
        controls::UserWrite::attempt(
            stimTypeCombo,
            [&](const netlib::UserEdit& user) {
                const double mode = runMode();
                // In a run mode other than 0 and 4 the chosen number goes straight into the run
                // mode: in mode 6, choosing 7 writes 7. Otherwise just the type is selected.
                if (mode != 0 && mode != 4)
                    m_stimGen->RunMode()->Value()->setDblValue(n, user);
                else
                    m_stimGen->SelectType(n, user);
            },
            [this] { UpdateStimView(); });
    });
}

// Index 0 asks for a move in the negative direction, 1 in the positive one; StimStartStop adjusts
// the amplitude's sign to suit.
void StimGenView::moveCmd_Click(int index) {
    if (!m_host.stimNode()) return;
    StimStartStop(index, true);
}

// Stops, except for the reversing types, where it starts a move the other way. An amplitude of 500
// gives index 0, so -500 is written and started; -500 gives index 1 and becomes 500.
void StimGenView::stopCmd_Click(int index) {
    Q_UNUSED(index);
    netlib::PhysDriveObj* node = m_host.stimNode();
    if (!node) return;
    netlib::skipFailure([&] {
        netlib::StimGenObj* gen = node->StimGen();
        if (!gen) return;
        if (!isReversingMoveType(gen->StimType()))
            StimStartStop(3, false);
        else
            StimStartStop(valueOf(gen->Amplitude()) >= 0 ? 0 : 1, true);
    });
}

// The index matters just for a start; the stop path ignores it, which is why stopCmd_Click can
// pass 3. It is used to pick a move button only after it has been found to be 0 or 1.
void StimGenView::StimStartStop(int index, bool start) {
    netlib::PhysDriveObj* node = m_host.stimNode();
    if (!node) return;
    try {
        netlib::StimGenObj* gen = node->StimGen();
        if (!gen) return;
        if (start) {
            netlib::NumberObj* amp = gen->Amplitude()->Value();
            const double a = amp->DblValue();
            // The direction is the amplitude's sign: the user's edit of the generator, refused (and
            // nothing started) while a procedure holds it.
            if ((index == 0 && a > 0) || (index == 1 && a < 0)) {
                const QString why = controls::UserWrite::attempt(
                    moveCmd[index], [&](const netlib::UserEdit& user) { amp->setDblValue(-a, user); }, {});
                if (!why.isEmpty()) return;
            }
            gen->Start();
        } else {
            gen->Stop();
        }
    } catch (const netlib::OutsideError&) {
        // After a failed call the indicator is switched off; a later refresh sets it from the
        // generator again.
        stimIndicator->setState(false);
    }
}

// An empty message restores the plain title and the normal colour. A message that is not serious
// changes the text and leaves the colour as it was, so red from an earlier serious one stays until
// an empty message arrives.
void StimGenView::m_stimGen_ErrorMsg(bool serious, const QString& msg) {
    // The caption's colour is set for the enabled states only: the editors' captions inside
    // the frame inherit its palette, and disabled they keep the disabled text colour.
    QPalette pal = stimGenFrame->palette();
    const auto setCaptionColour = [&pal](const QColor& c) {
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) pal.setColor(g, QPalette::WindowText, c);
        pal.setColor(QPalette::Disabled, QPalette::WindowText,
                     QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    };
    if (msg.isEmpty()) {
        stimGenFrame->setTitle(common::LoadResString(6102));
        setCaptionColour(QApplication::palette().color(QPalette::WindowText));
    } else {
        stimGenFrame->setTitle(common::LoadResString(6102) + QStringLiteral(": ") + msg);
        if (serious) setCaptionColour(QColor(255, 0, 0));
    }
    stimGenFrame->setPalette(pal);
}

void StimGenView::m_stimGen_ModeChanged() {
    RequestStimView();
}

void StimGenView::m_stimGen_UpdateView() {
    RequestStimView();
}

// The flag stays set until m_stimGen_Stopped and keeps the move editors disabled while the profile
// runs out, where the adapter does not report by mode. The way of stopping makes no difference
// here.
void StimGenView::m_stimGen_ProfileStop(int how) {
    Q_UNUSED(how);
    m_profileStopping = true;
    RequestStimView();
}

// The flag is cleared before the refresh is requested; in the other order the refresh could still
// find the generator busy and leave the editors disabled.
void StimGenView::m_stimGen_Stopped() {
    m_profileStopping = false;
    if (m_options.stoppedUpdatesMoveStop) m_host.updateMoveStopEnable();
    stimIndicator->setState(false);
    RequestStimView();
}

// Answers for run mode 3 only; in other modes handled keeps the value it came with. The limit is
// 1.25 times the amplitude's size and at least 20: an amplitude of -100 gives 125, while 10 gives
// 12.5 and is raised to 20.
void StimGenView::m_stimGen_TrackingLimSetup(bool& handled) {
    if (!m_stimGen || valueOf(m_stimGen->RunMode()) != 3) return;
    double limit = std::fabs(valueOf(m_stimGen->Amplitude()) * 1.25);
    if (limit < 20) limit = 20;
    netlib::ValueObj* t = m_stimGen->TrackingLimit();
    // The guard flag is lowered just for this write and then put back to what it was, so a limit
    // that was not guarded before does not become guarded.
    const bool guard = t->GuardFlag();
    t->setGuardFlag(false);
    t->Value()->setDblValue(limit);
    t->setGuardFlag(guard);
    // Set last, so a failure in the write above leaves the request unanswered.
    handled = true;
}

} // namespace panels
