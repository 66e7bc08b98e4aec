/*
 * Lets the user give inputs A and B a limit direction and polarity, with a sentence per input that
 * sums up the choice. BindNode takes a working copy of parameter 171, finds in parameter 413 which
 * inputs act as limits, and has ShowMotorLimits turn the flags of parameters 390, 403 and 404 into
 * control positions. Each choice then refreshes the warning triangle or the summary, whose
 * changing size moves the buttons and the form. Nothing is written to those flags until commit,
 * which builds one list of writes, zeros first and chosen flags after. m_layout must be measured
 * by resetDesign before UpdateSummary can place anything.
 */
#include "halvane/setup/frmLimitSwitchSetup.h"

#include <algorithm>
#include <cmath>

#include "common/StringTable.h"
#include "common/Twips.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <cmath>

namespace halvane {

using namespace inputactions;

namespace {
// The designed layout, in twips.
constexpr int kFormWidth = 6000;
// The heights depend on each other: the summary frame ends at 1740 + 1860 = 3600, so the buttons
// at 3720 leave a gap of 120. Inside the frame the first label ends at 300 + 600 = 900 and the
// second starts at 1020, again 120 apart.
constexpr int kFormHeight = 4620;
constexpr int kTopFrameHeight = 1500;
constexpr int kSummaryTop = 1740;
constexpr int kSummaryHeight = 1860;
constexpr int kSummaryATop = 300;
constexpr int kSummaryBTop = 1020;
constexpr int kSummaryLabelHeight = 600;
constexpr int kButtonTop = 3720;
constexpr int kButtonHeight = 375;

using common::Twips::placeChild;
// Converts the real pixel position back to twips, rounded to the nearest whole one, so that
// measured positions can be stored beside the designed numbers.
int twipsTop(const QWidget* w) {
    return int(std::lround(common::Twips::fromPixelsY(w->y())));
}
int twipsHeight(const QWidget* w) {
    return int(std::lround(common::Twips::fromPixelsY(w->height())));
}

// These are the keys by which fields of parameters 390, 403 and 404 are looked up, not display
// text. They therefore stay literal and must not be translated or reworded.
const QString kInA = QStringLiteral("Input A");
const QString kNotA = QStringLiteral("Not Input A");
const QString kInB = QStringLiteral("Input B");
const QString kNotB = QStringLiteral("Not Input B");
const QString kPos = QStringLiteral("In Positive Limit");
const QString kNeg = QStringLiteral("In Negative Limit");
} // namespace

// Builds the controls once at their designed places. The polarity boxes stay empty here, and
// ShowMotorLimits fills them when a node is bound.
frmLimitSwitchSetup::frmLimitSwitchSetup(QWidget* parent)
    : SetupDialog(QStringLiteral("frmLimitSwitchSetup"), parent) {
    construct([this] {
        setWindowTitle(common::LoadResString(22030));
        m_stopDirFrame = new QGroupBox(common::LoadResString(22031), this);
        m_stopDirFrame->setObjectName(QStringLiteral("stopDirFrame"));
        placeChild(m_stopDirFrame, 120, 120, 3000, kTopFrameHeight);
        m_ccwLbl = makeLabel(QStringLiteral("ccwLbl"), common::LoadResString(18204), m_stopDirFrame);
        m_cwLbl = makeLabel(QStringLiteral("cwLbl"), common::LoadResString(22032), m_stopDirFrame);
        placeChild(m_ccwLbl, 1080, 300, 900, 255);
        placeChild(m_cwLbl, 2040, 300, 900, 255);
        m_inADirLbl = makeLabel(QStringLiteral("inADirLbl"), common::LoadResString(22002), m_stopDirFrame);
        m_inBDirLbl = makeLabel(QStringLiteral("inBDirLbl"), common::LoadResString(22003), m_stopDirFrame);
        placeChild(m_inADirLbl, 120, 660, 900, 255);
        placeChild(m_inBDirLbl, 120, 1080, 900, 255);
        // Builds one input's pair of direction buttons in a frame and group of its own, so
        // choosing for A leaves B alone. The group id, 0 or 1, is the direction number used
        // everywhere else. Button 0 lands at 1080 + 240 = 1320, under ccwLbl, and button 1 at 1080
        // + 1200 = 2280, under cwLbl.
        auto makeRow = [this](std::array<QRadioButton*, 2>& opts, QButtonGroup*& group, const char* frameName,
                              const char* optName, int top, char input) {
            auto* frame = new QWidget(m_stopDirFrame);
            frame->setObjectName(QString::fromLatin1(frameName));
            placeChild(frame, 1080, top, 1800, 300);
            group = new QButtonGroup(this);
            group->setExclusive(true);
            for (int i = 0; i < 2; ++i) {
                auto* o = new QRadioButton(frame);
                o->setObjectName(QString::fromLatin1(optName));
                o->setProperty("Index", i);
                placeChild(o, 240 + 960 * i, 0, 300, 300);
                group->addButton(o, i);
                opts[std::size_t(i)] = o;
                // A change of choice toggles two buttons, the old one off and the new one on.
                // Reacting to "on" alone handles it once, and lets code clear the buttons without
                // a refresh. Because this is toggled and not clicked, setChecked(true) from
                // ShowMotorLimits arrives here too.
                connect(o, &QRadioButton::toggled, this, [this, input](bool on) {
                    if (on) netlib::skipFailure([&] { optClicked(input); });
                });
            }
        };
        makeRow(m_optA, m_groupA, "stopDirAFrame", "optDirA", 630, 'A');
        makeRow(m_optB, m_groupB, "stopDirBFrame", "optDirB", 1050, 'B');
        m_warn = new QLabel(m_stopDirFrame);
        m_warn->setObjectName(QStringLiteral("warnTriangle"));
        m_warn->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
        m_warn->setToolTip(common::LoadResString(22033));
        placeChild(m_warn, 2640, 840, 330, 330);

        m_polarityFrame = new QGroupBox(common::LoadResString(22034), this);
        m_polarityFrame->setObjectName(QStringLiteral("polarityFrame"));
        placeChild(m_polarityFrame, 3240, 120, 2640, kTopFrameHeight);
        m_inAPolLbl = makeLabel(QStringLiteral("inAPolLbl"), common::LoadResString(22002), m_polarityFrame);
        m_inBPolLbl = makeLabel(QStringLiteral("inBPolLbl"), common::LoadResString(22003), m_polarityFrame);
        placeChild(m_inAPolLbl, 120, 660, 800, 255);
        placeChild(m_inBPolLbl, 120, 1080, 800, 255);
        m_polA = new QComboBox(m_polarityFrame);
        m_polA->setObjectName(QStringLiteral("comboPolA"));
        m_polB = new QComboBox(m_polarityFrame);
        m_polB->setObjectName(QStringLiteral("comboPolB"));
        placeChild(m_polA, 960, 600, 1560, 330);
        placeChild(m_polB, 960, 1020, 1560, 330);
        // This fires for changes made by code as well as by the user, which is how filling the
        // boxes brings the summary up to date.
        connect(m_polA, &QComboBox::currentIndexChanged, this,
                [this] { netlib::skipFailure([this] { comboClicked('A'); }); });
        connect(m_polB, &QComboBox::currentIndexChanged, this,
                [this] { netlib::skipFailure([this] { comboClicked('B'); }); });

        m_summaryFrame = new QGroupBox(common::LoadResString(22035), this);
        m_summaryFrame->setObjectName(QStringLiteral("summaryFrame"));
        placeChild(m_summaryFrame, 120, kSummaryTop, 5760, kSummaryHeight);
        m_sumA = makeLabel(QStringLiteral("summaryALbl"), QString(), m_summaryFrame);
        m_sumB = makeLabel(QStringLiteral("summaryBLbl"), QString(), m_summaryFrame);
        placeChild(m_sumA, 120, kSummaryATop, 5520, kSummaryLabelHeight);
        placeChild(m_sumB, 120, kSummaryBTop, 5520, kSummaryLabelHeight);
        m_sumA->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        m_sumB->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        auto* ok = new QPushButton(common::LoadResString(18003), this);
        ok->setObjectName(QStringLiteral("OKCmd"));
        ok->setDefault(true);
        auto* cancel = new QPushButton(common::LoadResString(18004), this);
        cancel->setObjectName(QStringLiteral("CancelCmd"));
        placeChild(ok, 3480, kButtonTop, 1140, kButtonHeight);
        placeChild(cancel, 4740, kButtonTop, 1140, kButtonHeight);
        connect(ok, &QPushButton::clicked, this, [this] { OKCmd_Click(); });
        connect(cancel, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });
        setFixedWidth(common::Twips::toPixelsX(kFormWidth));
        setFixedHeight(common::Twips::toPixelsY(kFormHeight));
    });
}

frmLimitSwitchSetup::~frmLimitSwitchSetup() = default;

// Everything goes back to the designed geometry first, so the extra room for a tall font is worked
// out afresh and does not add up over repeated calls.
void frmLimitSwitchSetup::resetDesign() {
    // The designed layout, then the numbers the summary arithmetic starts from.
    placeChild(m_summaryFrame, 120, kSummaryTop, 5760, kSummaryHeight);
    placeChild(m_sumA, 120, kSummaryATop, 5520, kSummaryLabelHeight);
    placeChild(m_sumB, 120, kSummaryBTop, 5520, kSummaryLabelHeight);
    auto* ok = findChild<QPushButton*>(QStringLiteral("OKCmd"));
    auto* cancel = findChild<QPushButton*>(QStringLiteral("CancelCmd"));
    placeChild(ok, 3480, kButtonTop, 1140, kButtonHeight);
    placeChild(cancel, 4740, kButtonTop, 1140, kButtonHeight);
    setFixedHeight(common::Twips::toPixelsY(kFormHeight));
    // A font taller than the designed one needs more room for the longest summary:
    // the two labels grow by that, and everything below them moves down.
    int extra = 0;
    // Tries all eight texts (two inputs, two directions, two polarities), wrapped at the label's
    // width, and keeps the largest excess over the label's height. Since extra starts at 0, a text
    // that fits never shrinks the labels.
    for (const QString& input : {QStringLiteral("A"), QStringLiteral("B")})
        for (int dir : {0, 1})
            for (int pol : {1, 2})
                extra = std::max(extra, m_sumA->fontMetrics()
                                                .boundingRect(QRect(0, 0, m_sumA->width(), 10000),
                                                              Qt::TextWordWrap, limitSummary(input, dir, pol))
                                                .height() -
                                            m_sumA->height());
    // Both labels grow, so what lies below the second one moves by twice the excess. With extra =
    // 10 pixels, label B starts 10 lower and ends 20 lower, and the frame's bottom, the buttons
    // and the form's height follow by 20.
    if (extra > 0) {
        m_sumA->resize(m_sumA->width(), m_sumA->height() + extra);
        m_sumB->setGeometry(m_sumB->x(), m_sumB->y() + extra, m_sumB->width(), m_sumB->height() + extra);
        m_summaryFrame->resize(m_summaryFrame->width(), m_summaryFrame->height() + 2 * extra);
        for (auto* b : {ok, cancel})
            b->move(b->x(), b->y() + 2 * extra);
        setFixedHeight(height() + 2 * extra);
    }
    // Measured after any growth and before the UpdateSummary call below, which works from these
    // numbers. Taking them earlier would bring back the designed heights and cut off text in a
    // tall font.
    m_layout.formHeight = int(std::lround(common::Twips::fromPixelsY(height())));
    m_layout.frameHeight = twipsHeight(m_summaryFrame);
    m_layout.bLabelTop = twipsTop(m_sumB);
    m_layout.okTop = twipsTop(ok);
    m_layout.aLabelTop = twipsTop(m_sumA);
    m_layout.bLabelHeight = twipsHeight(m_sumB);
    m_warn->hide();
    for (auto* g : {m_groupA, m_groupB}) {
        // Qt refuses to uncheck the checked button of an exclusive group, so exclusivity is lifted
        // for as long as it takes to clear both.
        g->setExclusive(false);
        for (auto* b : g->buttons())
            b->setChecked(false);
        g->setExclusive(true);
    }
    // An emptied box has index -1, which UpdateSummary treats like the blank entry, so the dialog
    // starts with no summary for either input.
    m_polA->clear();
    m_polB->clear();
    UpdateSummary();
}

// Asks whether the triangle itself was hidden, so the answer is right even while the dialog is not
// on screen; isVisible would then be false in either case.
bool frmLimitSwitchSetup::warningShown() const {
    return !m_warn->isHidden();
}

// Gives 0 or 1, or -1 while neither button is checked. Callers test for >= 0 before they use it as
// a direction.
int frmLimitSwitchSetup::dirOf(char input) const {
    return (input == 'A' ? m_groupA : m_groupB)->checkedId();
}

// A field that was not found or has since been destroyed counts as "not a limit", because the
// QPointer is then null.
bool frmLimitSwitchSetup::isLimit(char input) const {
    const QPointer<netlib::FieldObj>& f = input == 'A' ? m_aIsLimit : m_bIsLimit;
    return f && f->FieldVal() == 1;
}

// The order matters: the fields of parameter 413 must be in place before the warning, the enabling
// or the closing test asks isLimit. With a null node the method stops once the working copies are
// dropped.
void frmLimitSwitchSetup::BindNode(netlib::PhysDriveObj* node) {
    clearWorkingCopies();
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    refreshEditRight();
    BusyGuard busy(*this);
    netlib::skipFailure([&] { AddWorkingCopy(node->Param(171)); });
    // Connections from an earlier bind go first, or a second bind would run each handler twice.
    disconnect(m_contentConn);
    disconnect(m_aConn);
    disconnect(m_bConn);
    netlib::skipFailure([&] {
        m_inputActions = node->Param(413);
        m_aIsLimit = m_inputActions->Field(QStringLiteral("Input A as Limit Sensor"));
        m_bIsLimit = m_inputActions->Field(QStringLiteral("Input B as Limit Sensor"));
        m_contentConn = connect(m_inputActions.data(), &netlib::ValueObj::ContentChanged, this,
                                [this] { netlib::skipFailure([this] { inputActionsChanged(); }); });
        // Whether an input is a limit is part of the warning's condition, so a change of this
        // field alone must refresh the triangle, even if no direction was touched.
        if (m_aIsLimit)
            m_aConn = connect(m_aIsLimit.data(), &netlib::FieldObj::UpdateView, this,
                              [this] { UpdateDirectionWarning(); });
        if (m_bIsLimit)
            m_bConn = connect(m_bIsLimit.data(), &netlib::FieldObj::UpdateView, this,
                              [this] { UpdateDirectionWarning(); });
    });
    ShowMotorLimits();
    m_busy = true;
    // The signal reports later changes only, so the first check is made by hand. If neither input
    // is a limit at this point, the dialog closes straight away.
    netlib::skipFailure([this] { inputActionsChanged(); });
    UpdateDirectionWarning();
}

// Sets the controls from the node's own flags, not from what the user had chosen. This serves both
// the first display and the return to the motor's values after commit was refused.
void frmLimitSwitchSetup::ShowMotorLimits() {
    netlib::PhysDriveObj* node = m_node;
    if (!node) return;
    const bool wasBusy = m_busy;
    // A flag counts as on only if its field exists and reads exactly 1. A missing field or a
    // failed read leaves it off, so one bad flag does not stop the rest.
    auto v = [&](int p, const QString& f) -> bool {
        bool on = false;
        netlib::skipFailure([&] {
            netlib::FieldObj* fo = node->Param(p)->Field(f);
            on = fo && fo->FieldVal() == 1;
        });
        return on;
    };
    const bool inPos = v(390, kPos), inNeg = v(390, kNeg);
    Sources p403{v(403, kInA), v(403, kNotA), v(403, kInB), v(403, kNotB)};
    Sources n404{v(404, kInA), v(404, kNotA), v(404, kInB), v(404, kNotB)};
    // Filling the boxes refreshes the warning and the summary as the user's choices do.
    m_busy = false;
    for (auto [combo, in] : {std::pair{m_polA, 'A'}, std::pair{m_polB, 'B'}}) {
        // Adding items to an empty combo box selects the first one by itself, so signals are
        // blocked and the index is put back to -1. The final setCurrentIndex is then a real change
        // and reaches comboClicked, even when the result is 0, the blank entry.
        combo->blockSignals(true);
        combo->clear();
        combo->addItems({QString(), common::LoadResString(22012), common::LoadResString(22013)});
        combo->setCurrentIndex(-1);
        combo->blockSignals(false);
        combo->setCurrentIndex(limitPolarityIndex(in, p403, n404, inPos, inNeg));
    }
    for (auto [group, in] : {std::pair{m_groupA, 'A'}, std::pair{m_groupB, 'B'}}) {
        group->setExclusive(false);
        for (auto* b : group->buttons())
            b->setChecked(false);
        group->setExclusive(true);
        // A negative result means the flags give no direction. Both buttons then stay clear, and
        // dirOf reports -1.
        const int option = limitDirectionOption(in, p403, n404, inPos, inNeg);
        if (option >= 0) group->button(option)->setChecked(true);
    }
    m_busy = wasBusy;
}

// The connections are cut before the pointers are cleared, so no late signal runs a handler that
// would find both inputs "not a limit" and close the dialog.
void frmLimitSwitchSetup::ReleaseNodeRefs() {
    disconnect(m_contentConn);
    disconnect(m_aConn);
    disconnect(m_bConn);
    m_inputActions = nullptr;
    m_aIsLimit = nullptr;
    m_bIsLimit = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

void frmLimitSwitchSetup::inputActionsChanged() {
    if (!isLimit('A') && !isLimit('B')) {
        // Nothing left to set up: closes as Cancel does.
        CancelCmd_Click();
        return;
    }
    UpdateEnabling();
}

// A row is usable when its input is a limit and the user may edit; the frames and column labels
// need just one such input. With only A as a limit, A's row and the headings are enabled while B's
// row is greyed.
void frmLimitSwitchSetup::UpdateEnabling() {
    const bool a = isLimit('A'), b = isLimit('B'), e = m_canEdit;
    for (QWidget* w : {static_cast<QWidget*>(m_stopDirFrame), static_cast<QWidget*>(m_polarityFrame),
                       static_cast<QWidget*>(m_ccwLbl), static_cast<QWidget*>(m_cwLbl)})
        w->setEnabled((a || b) && e);
    for (QWidget* w :
         {static_cast<QWidget*>(m_inADirLbl), static_cast<QWidget*>(m_inAPolLbl),
          static_cast<QWidget*>(m_polA), static_cast<QWidget*>(m_optA[0]), static_cast<QWidget*>(m_optA[1])})
        w->setEnabled(a && e);
    for (QWidget* w :
         {static_cast<QWidget*>(m_inBDirLbl), static_cast<QWidget*>(m_inBPolLbl),
          static_cast<QWidget*>(m_polB), static_cast<QWidget*>(m_optB[0]), static_cast<QWidget*>(m_optB[1])})
        w->setEnabled(b && e);
}

void frmLimitSwitchSetup::UpdateDirectionWarning() {
    m_warn->setVisible(sameDirectionWarning(isLimit('A'), isLimit('B'), dirOf('A'), dirOf('B')));
}

// The warning depends on direction alone and is refreshed every time. With the blank polarity this
// input has no summary to rewrite, so that step is left out.
void frmLimitSwitchSetup::optClicked(char input) {
    UpdateDirectionWarning();
    if ((input == 'A' ? m_polA : m_polB)->currentIndex() != 0) UpdateSummary();
}

// Without a direction there is no sentence to show or take away. With one, going back to the blank
// entry must still come through here, since that hides the summary.
void frmLimitSwitchSetup::comboClicked(char input) {
    if (dirOf(input) >= 0) UpdateSummary();
}

// An input gets its sentence once both halves are chosen: polarity index 1 or 2, and direction 0
// or 1. Direction 0 with the blank polarity shows nothing. A hidden label keeps its old text,
// which is replaced before it is shown again.
void frmLimitSwitchSetup::UpdateSummary() {
    const bool showA = m_polA->currentIndex() > 0 && dirOf('A') >= 0;
    const bool showB = m_polB->currentIndex() > 0 && dirOf('B') >= 0;
    if (showA) m_sumA->setText(limitSummary(QStringLiteral("A"), dirOf('A'), m_polA->currentIndex()));
    if (showB) m_sumB->setText(limitSummary(QStringLiteral("B"), dirOf('B'), m_polB->currentIndex()));
    // Positions are worked out from the stored m_layout, not from where the controls stand now, so
    // showing and hiding summaries repeatedly cannot make them drift.
    const SummaryPlacement p = summaryPlacement(m_layout, showA, showB);
    auto* ok = findChild<QPushButton*>(QStringLiteral("OKCmd"));
    auto* cancel = findChild<QPushButton*>(QStringLiteral("CancelCmd"));
    m_summaryFrame->setVisible(p.frameVisible);
    m_sumA->setVisible(p.aVisible);
    m_sumB->setVisible(p.bVisible);
    m_summaryFrame->resize(m_summaryFrame->width(), common::Twips::toPixelsY(p.frameHeight));
    m_sumB->move(m_sumB->x(), common::Twips::toPixelsY(p.bLabelTop));
    ok->move(ok->x(), common::Twips::toPixelsY(p.okTop));
    cancel->move(cancel->x(), common::Twips::toPixelsY(p.okTop));
    setFixedHeight(common::Twips::toPixelsY(p.formHeight));
}

// Returns false when the dialog has to stay open: on an incomplete or conflicting choice, on a
// refusal, or as runWrites decides. A released node or a missing edit right returns true with
// nothing written.
bool frmLimitSwitchSetup::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    // Changing the limit set-up needs the edit right, as in the other dialogs.
    if (!m_canEdit) return true;
    // The choices are copied out before anything else happens, because ShowMotorLimits overwrites
    // the controls if the writes are refused.
    LimitChoice a{isLimit('A'), dirOf('A'), m_polA->currentIndex()};
    LimitChoice b{isLimit('B'), dirOf('B'), m_polB->currentIndex()};
    const QString complaint = limitChoiceComplaint(a, b);
    if (!complaint.isEmpty()) {
        platform::Dialogs::instance().msgBox(complaint, platform::Msg::Exclamation, common::LoadResString(22036));
        return false;
    }
    std::vector<Write> writes;
    auto set = [&](int p, const QString& f, int v) { writes.push_back(fieldWrite(p, f, v)); };
    // All ten flags are cleared, for both inputs, so nothing of the previous choice survives. A
    // flag that is also chosen appears twice in the list, first as 0 and then as 1, so these
    // entries must stay ahead of the ones added below.
    for (auto [p, f] : std::vector<std::pair<int, QString>>{{390, kPos},
                                                            {390, kNeg},
                                                            {403, kInA},
                                                            {403, kNotA},
                                                            {404, kInA},
                                                            {404, kNotA},
                                                            {403, kInB},
                                                            {403, kNotB},
                                                            {404, kInB},
                                                            {404, kNotB}})
        set(p, f, 0);
    for (auto [in, c] : {std::pair{'A', a}, std::pair{'B', b}})
        for (const auto& [p, f] : limitSetFields(in, c))
            set(p, f, 1);
    // The mode is changed in the working copy, from its present value and whether either input is
    // a limit. This has to precede copyWrites, which gathers the working copies into the same
    // list; otherwise the new mode would be left out.
    netlib::skipFailure([&] {
        netlib::ValueObj* copy = GetWorkingCopy(171);
        netlib::FieldObj* mode = copy ? copy->Field(QStringLiteral("Limit Switch Mode")) : nullptr;
        if (mode) mode->setFieldVal(limitSwitchModeAfterOk(mode->FieldVal(), a.isLimit || b.isLimit));
    });
    // One report names what did not reach the motor; the dialog then stays open.
    for (Write& w : copyWrites(workingCopies()))
        writes.push_back(std::move(w));
    if (refuseHeld(writes)) {
        // The choices the motor refused go: the boxes show what it keeps.
        ShowMotorLimits();
        return false;
    }
    return runWrites(writes, CommitRule::SkipFailing);
}

} // namespace halvane
