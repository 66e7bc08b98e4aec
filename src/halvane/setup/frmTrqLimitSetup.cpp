/*
 * Shows a node's torque limiting conditions as rows of boxes and writes them back on OK. bindMore
 * fetches the fields and the working copy of 413, then ShowConditions decodes the node values and
 * applyRows fills the boxes. A choice in a limit box runs limClicked, which adjusts its row and,
 * for an input row, sets a flag in that working copy. On the way back commit checks what shownRows
 * returns, then queues the condition bits and the working copies for writing. Rows are addressed
 * by fixed index: 3 is the absolute position, 4 and 5 are inputs A and B.
 */
#include "halvane/setup/frmTrqLimitSetup.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/ParamEditor.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace halvane {

using namespace inputactions;

namespace {
// The designed layout, in twips.
constexpr int kOuterLeft = 120;
constexpr int kOuterTop = 120;
constexpr int kOuterWidth = 8700;
// Used twice, for the row frames placed in the constructor and for the height LayoutRows hands to
// trqLayout, so both stay in step when it changes.
constexpr int kRowHeight = 420;
constexpr int kLabelHeight = 420;
constexpr int kLimitsHeight = 1500;
constexpr int kFormWidth = 9000;

using common::Twips::placeChild;
// Changes only the vertical position and keeps the pixel x that placeChild set, so repeated
// layouts never shift a widget sideways.
void moveTop(QWidget* w, int top) {
    w->move(w->x(), common::Twips::toPixelsY(top));
}

// Builds the field name used for lookups in the copy of 413: flag('A', "Enable") gives "Input A as
// Enable". The text must match the field's name exactly, or the lookup finds no such field.
QString flag(char input, const char* what) {
    return QStringLiteral("Input %1 as %2").arg(QChar::fromLatin1(input), QString::fromLatin1(what));
}
} // namespace

frmTrqLimitSetup::frmTrqLimitSetup(QWidget* parent)
    : SetupDialog(QStringLiteral("frmTrqLimitSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral("Conditional Torque Limiting"));
        m_frameTrqLim = new QGroupBox(common::LoadResString(22060), this);
        m_frameTrqLim->setObjectName(QStringLiteral("frameTrqLim"));
        // The height of 5000 is provisional; LayoutRows resizes this frame once it knows which
        // rows are visible.
        placeChild(m_frameTrqLim, kOuterLeft, kOuterTop, kOuterWidth, 5000);
        auto* intro = makeLabel(QStringLiteral("Label3"), common::LoadResString(22061), m_frameTrqLim);
        placeChild(intro, 120, 260, 8400, 300);
        auto* en = makeLabel(QStringLiteral("enLbl"), common::LoadResString(22062), m_frameTrqLim);
        auto* cnd = makeLabel(QStringLiteral("cndLbl"), common::LoadResString(22063), m_frameTrqLim);
        auto* dir = makeLabel(QStringLiteral("dirLbl"), common::LoadResString(22064), m_frameTrqLim);
        placeChild(en, 180, 640, 1400, 255);
        placeChild(cnd, 2800, 640, 3000, 255);
        placeChild(dir, 7050, 640, 1600, 255);
        // The captions are in row order, and the code below places widgets by the same row
        // numbers, so an entry cannot be moved here alone.
        const QString conditions[] = {common::LoadResString(22071), common::LoadResString(22072), common::LoadResString(22073),
                                      common::LoadResString(22074), common::LoadResString(22002), common::LoadResString(22003)};
        for (int row = 0; row < kTrqRows; ++row) {
            auto* frame = new QWidget(m_frameTrqLim);
            frame->setObjectName(QStringLiteral("frameChkBox"));
            frame->setProperty("Index", row);
            // Each row has its own container, so LayoutRows can hide or move all its boxes at
            // once. The tops set here, from 960 for row 0 to 3460 for row 5, are replaced by that
            // layout.
            placeChild(frame, 60, 960 + 500 * row, 8580, kRowHeight);
            m_rowFrame[std::size_t(row)] = frame;
            auto* lim = new QComboBox(frame);
            lim->setObjectName(QStringLiteral("limComboBox"));
            lim->setProperty("Index", row);
            lim->addItems({common::LoadResString(22068), common::LoadResString(22069)});
            // Adding items to an empty combo box selects the first one, which would read as
            // "limits"; -1 leaves the row undecided until a node is bound. It is set before the
            // connect below, so limClicked does not run during construction.
            lim->setCurrentIndex(-1);
            placeChild(lim, 60, 30, 1380, 345);
            m_lim[std::size_t(row)] = lim;
            // The busy test separates a user's choice from boxes being filled by applyRows. The
            // row is captured by value because the loop variable is gone when the signal arrives.
            connect(lim, &QComboBox::currentIndexChanged, this, [this, row] {
                if (!isBusy()) limClicked(row);
            });
            m_whenLbl[std::size_t(row)] =
                makeLabel(QStringLiteral("trqWhenLbl"), common::LoadResString(22070), frame);
            m_whenLbl[std::size_t(row)]->setWordWrap(false);
            placeChild(m_whenLbl[std::size_t(row)], 1500, 75, 1180, 255);
            m_condLbl[std::size_t(row)] = makeLabel(QStringLiteral("trqLimLbl"), conditions[row], frame);
            m_condLbl[std::size_t(row)]->setWordWrap(false);
            auto* trq = new QComboBox(frame);
            trq->setObjectName(QStringLiteral("trqComboBox"));
            trq->setProperty("Index", row);
            // applyRows and shownRows pass the index of this box straight through as the row's
            // direction, so the order of these items is part of the meaning of TrqRow.
            trq->addItems({common::LoadResString(18204), common::LoadResString(22032), common::LoadResString(22077)});
            trq->setCurrentIndex(-1);
            placeChild(trq, 6990, 30, 1500, 345);
            m_trq[std::size_t(row)] = trq;
        }
        auto rowEditor = [this](int row, const char* name, int number, int index) {
            auto* e = makeEditor(m_rowFrame[std::size_t(row)], QString::fromLatin1(name), number, index, 1300,
                                 common::LoadResString(22082));
            // The row's own labels already explain the number, so the editor's description and
            // unit are hidden. They are found by object name, and an editor without such a label
            // is left as it is.
            for (const char* part : {"description", "unit"})
                if (auto* l = e->findChild<QLabel*>(QString::fromLatin1(part))) l->hide();
            return e;
        };
        m_ed217 = rowEditor(1, "ParamItems", 217, 12);
        m_ed218 = rowEditor(2, "ParamItems", 218, 14);
        m_ed219 = rowEditor(3, "ParamItems", 219, 7);
        placeChild(m_ed217, 2700, 15, 1300, 390);
        placeChild(m_ed218, 2700, 15, 1300, 390);
        placeChild(m_condLbl[0], 2700, 75, 4000, 255);
        placeChild(m_condLbl[1], 4060, 75, 2900, 255);
        placeChild(m_condLbl[2], 4060, 75, 2900, 255);
        m_condLbl[1]->setToolTip(common::LoadResString(22078));
        m_condLbl[2]->setToolTip(common::LoadResString(22079));
        placeChild(m_condLbl[3], 2700, 75, 1560, 255);
        m_atPos = new QComboBox(m_rowFrame[3]);
        m_atPos->setObjectName(QStringLiteral("cmbAtPos"));
        // The index counts, not the text: 0 is ">" and 1 is "<=", and rows.atPos carries it in
        // both directions.
        m_atPos->addItems({QStringLiteral(">"), QStringLiteral("<=")});
        placeChild(m_atPos, 4300, 30, 720, 345);
        placeChild(m_ed219, 5080, 15, 1700, 390);
        const QPixmap warn = style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20);
        for (int row : {4, 5}) {
            placeChild(m_condLbl[std::size_t(row)], 2700, 75, 900, 255);
            auto* combo = new QComboBox(m_rowFrame[std::size_t(row)]);
            combo->setObjectName(row == 4 ? QStringLiteral("cmbInA") : QStringLiteral("cmbInB"));
            combo->addItems({common::LoadResString(22075), common::LoadResString(22076)});
            combo->setCurrentIndex(-1);
            placeChild(combo, 3600, 30, 1500, 345);
            auto* w = new QLabel(m_rowFrame[std::size_t(row)]);
            w->setObjectName(row == 4 ? QStringLiteral("warnTriangleA") : QStringLiteral("warnTriangleB"));
            w->setPixmap(warn);
            w->setToolTip(warningTip(row == 4 ? 'A' : 'B'));
            placeChild(w, 5250, 45, 330, 330);
            (row == 4 ? m_inA : m_inB) = combo;
            (row == 4 ? m_warnA : m_warnB) = w;
        }
        // A label without a buddy shows ampersands literally, so the doubled one in the string
        // resource is reduced to one before it is shown.
        m_stepAndDir =
            makeLabel(QStringLiteral("StepAndDirLbl"),
                      common::LoadResString(22015).replace(QStringLiteral("&&"), QStringLiteral("&")), m_frameTrqLim);
        placeChild(m_stepAndDir, 180, 4000, 8400, kLabelHeight);
        m_limitsFrame = new QGroupBox(common::LoadResString(22065), m_frameTrqLim);
        m_limitsFrame->setObjectName(QStringLiteral("trqLimitsFrame"));
        placeChild(m_limitsFrame, 120, 4200, 8460, kLimitsHeight);
        m_ccwFrame = new QGroupBox(common::LoadResString(22066), m_limitsFrame);
        m_ccwFrame->setObjectName(QStringLiteral("frameCCWLimit"));
        m_cwFrame = new QGroupBox(common::LoadResString(22067), m_limitsFrame);
        m_cwFrame->setObjectName(QStringLiteral("frameCWLimit"));
        placeChild(m_ccwFrame, 120, 260, 4050, 1140);
        placeChild(m_cwFrame, 4290, 260, 4050, 1140);
        auto* e81 = m_ed81 = makeEditor(m_ccwFrame, QStringLiteral("ParamItems"), 81, 8, 800);
        m_ed84 = makeEditor(m_ccwFrame, QStringLiteral("ParamItems"), 84, 10, 800);
        auto* e80 = m_ed80 = makeEditor(m_cwFrame, QStringLiteral("ParamItems"), 80, 9, 800);
        m_ed83 = makeEditor(m_cwFrame, QStringLiteral("ParamItems"), 83, 11, 800);
        for (auto [e, top] :
             {std::pair{e81, 260}, std::pair{m_ed84, 680}, std::pair{e80, 260}, std::pair{m_ed83, 680}})
            placeChild(e, 120, top, 3800, 390);
        // This one list serves binding through editors(), enabling and the destructor; an editor
        // left out of it would miss all three.
        m_editors = {m_ed219, e81, e80, m_ed84, m_ed83, m_ed217, m_ed218};
        for (auto* e : m_editors)
            e->setInitialText(QStringLiteral("N/A"));

        auto* ok = new QPushButton(common::LoadResString(18003), this);
        // LayoutRows finds both buttons by these object names and uses the result without a null
        // test, so a name changed here must be changed there too.
        ok->setObjectName(QStringLiteral("OKCmd"));
        ok->setDefault(true);
        auto* cancel = new QPushButton(common::LoadResString(18004), this);
        cancel->setObjectName(QStringLiteral("CancelCmd"));
        placeChild(ok, 6300, 5300, 1140, 375);
        placeChild(cancel, 7560, 5300, 1140, 375);
        connect(ok, &QPushButton::clicked, this, [this] { OKCmd_Click(); });
        connect(cancel, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });
        setFixedWidth(common::Twips::toPixelsX(kFormWidth));
        // Must come last, because it moves the rows, the label, the limits frame and the buttons,
        // all of which have to exist. No node is bound yet, so stepAndDir() is false for this
        // first layout.
        LayoutRows();
    });
}

frmTrqLimitSetup::~frmTrqLimitSetup() {
    // The editors are child widgets that Qt deletes only in the base class destructor, so the
    // pointers in the list are still valid here and can let go of their values first.
    for (auto* e : m_editors)
        e->setValueObjRef(nullptr);
}

QList<controls::ParamEditor*> frmTrqLimitSetup::editors() const {
    return m_editors;
}

void frmTrqLimitSetup::resetDesign() {
    m_warnA->hide();
    m_warnB->hide();
    m_warnA->setToolTip(warningTip('A'));
    m_warnB->setToolTip(warningTip('B'));
}

bool frmTrqLimitSetup::warningShown(char input) const {
    // isHidden() reports whether the icon itself was hidden, while isVisible() would also be false
    // whenever the dialog is not on screen. Any input other than 'A' is taken as B.
    return !(input == 'A' ? m_warnA : m_warnB)->isHidden();
}

void frmTrqLimitSetup::setShortForm(bool shortForm) {
    // The flag must be stored first because LayoutRows reads it. The three steps are wrapped
    // separately so that a failure in one does not keep the next from running.
    m_shortForm = shortForm;
    netlib::skipFailure([this] { LayoutRows(); });
    netlib::skipFailure([this] { UpdateWarning('A'); });
    netlib::skipFailure([this] { UpdateWarning('B'); });
}

bool frmTrqLimitSetup::stepAndDir() const {
    // Without a field, as before binding or after release, the answer is false and the input rows
    // count as available.
    return m_opModeFld && m_opModeFld->FieldVal() == kStepAndDirMode;
}

// ---------------------------------------------------------------------------
// Node values by number
// ---------------------------------------------------------------------------

double frmTrqLimitSetup::withValueBit(const BitOp& op) const {
    if (!m_node)
        throw netlib::OutsideError(91, QStringLiteral("frmTrqLimitSetup"),
                                   QStringLiteral("Object variable not set"));
    // The value is read from the node at the moment of the call, so bits outside the mask keep
    // their present state. With 5 in the node, mask 2 on gives 7 and mask 4 off gives 1. A double
    // holds every 32-bit whole number exactly, so the conversion loses nothing.
    std::uint32_t v = wholeValue(m_node->ParamValue(op.number));
    v = op.on ? (v | op.mask) : (v & ~op.mask);
    return double(v);
}

bool frmTrqLimitSetup::TestValueBit(int num, std::uint32_t mask) const {
    if (!m_node)
        throw netlib::OutsideError(91, QStringLiteral("frmTrqLimitSetup"),
                                   QStringLiteral("Object variable not set"));
    // True when at least one bit of the mask is set, not necessarily all of them: value 4 with
    // mask 6 gives true. A mask of 0 gives false.
    return (wholeValue(m_node->ParamValue(num)) & mask) != 0;
}

// ---------------------------------------------------------------------------
// Attach
// ---------------------------------------------------------------------------

void frmTrqLimitSetup::bindMore() {
    // Binding can happen again with another node, so the connections to the previous fields go
    // first; otherwise they would pile up and call UpdateWarning several times.
    for (auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    // Cleared before the lookups, so a lookup that fails leaves a null pointer, which the other
    // methods treat as "not set", and not a field of the previous node.
    m_opModeFld = nullptr;
    m_aIsTrqLim = m_bIsTrqLim = nullptr;
    netlib::skipFailure(
        [this] { m_opModeFld = m_node->Param(171)->Field(QStringLiteral("Operational Mode")); });
    netlib::skipFailure([this] {
        // The copy is registered under 413, where UpdateWarning looks it up again, and it is from
        // this copy that the flags of the two input rows are read and changed.
        netlib::ValueObj* copy = AddWorkingCopy(m_node->Param(413));
        if (!copy) return;
        m_aIsTrqLim = copy->Field(flag('A', "Torque Limiter"));
        m_bIsTrqLim = copy->Field(flag('B', "Torque Limiter"));
        // limClicked changes the torque limiter flag but does not call UpdateWarning itself, so
        // the icon depends on these signals to follow that change. The input letter is captured by
        // value for each connection.
        for (char in : {'A', 'B'})
            for (const char* what : {"Torque Limiter", "Enable", "Timer Reset", "Attention", "Home Sensor"})
                if (netlib::FieldObj* f = copy->Field(flag(in, what)))
                    m_watches.push_back(connect(f, &netlib::FieldObj::UpdateView, this, [this, in] {
                        netlib::skipFailure([&] { UpdateWarning(in); });
                    }));
    });
    // Has to follow the lookup of the two flag fields, since ShowConditions reads them to decide
    // whether the rows for inputs A and B are limiting.
    netlib::skipFailure([this] { ShowConditions(); });
    netlib::skipFailure([this] { UpdateEnabling(); });
    netlib::skipFailure([this] { UpdateWarning('A'); });
    netlib::skipFailure([this] { UpdateWarning('B'); });
    for (auto* e : {m_ed84, m_ed83}) {
        e->setUserDescription(common::LoadResString(22080));
        e->setToolTipText(common::LoadResString(22081));
    }
    // The limit values carry the node's short parameter names; the frames say the direction.
    for (auto* e : {m_ed81, m_ed80}) {
        e->setUserDescription(common::LoadResString(22087));
        e->setToolTipText(common::LoadResString(22088));
    }
    // Runs after UpdateEnabling, which enables all combo boxes from the edit right alone. In the
    // reverse order the direction box of a row that does not limit would end up enabled.
    netlib::skipFailure([this] { rowEnabling(); });
}

void frmTrqLimitSetup::BindNetwork(netlib::NetLib* net) {
    SetupDialog::BindNetwork(net);
    // The limit boxes ignore changes while the dialog is busy, so the state is cleared once the
    // base class has finished binding.
    m_busy = false;
}

void frmTrqLimitSetup::ReleaseNodeRefs() {
    // The watches and field pointers go before the base class releases its own references, so no
    // field signal reaches UpdateWarning while the node is being let go.
    for (auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    m_opModeFld = nullptr;
    m_aIsTrqLim = m_bIsTrqLim = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

void frmTrqLimitSetup::ShowConditions() {
    // Every row starts empty: a node with fewer conditions than the last one shows
    // none of the last node's directions.
    TrqRows empty;
    // Index 1 means "does not limit"; index 0 is the one that enables a row's direction box.
    // Setting it makes an empty row a definite "no" instead of an open choice.
    for (auto& r : empty.rows)
        r.limit = 1;
    empty.atPos = -1;
    applyRows(empty);
    // The empty rows are already on screen at this point, so a read that fails here leaves them
    // empty.
    const std::uint32_t c564 = wholeValue(m_node->ParamValue(564));
    const std::uint32_t c565 = wholeValue(m_node->ParamValue(565));
    const std::uint32_t v550 = wholeValue(m_node->ParamValue(550));
    // The input rows take their state from the working copy of 413 as well as from the node
    // values; a missing field counts as not limiting.
    applyRows(rowsFromBits(c564, c565, v550, m_aIsTrqLim && m_aIsTrqLim->FieldVal() == 1,
                           m_bIsTrqLim && m_bIsTrqLim->FieldVal() == 1));
}

void frmTrqLimitSetup::applyRows(const TrqRows& rows) {
    // Holds off limClicked while the boxes change. Without it, the empty rows applied first by
    // ShowConditions would write 0 into both torque limiter flags, and the second pass would then
    // read those zeros and show inputs A and B as not limiting.
    BusyGuard busy(*this);
    for (int row = 0; row < kTrqRows; ++row) {
        const TrqRow& r = rows.rows[std::size_t(row)];
        m_lim[std::size_t(row)]->setCurrentIndex(r.limit);
        m_trq[std::size_t(row)]->setCurrentIndex(r.direction);
    }
    // Only rows 4 and 5 have an input state box, so the input member of the other rows is not
    // shown.
    m_inA->setCurrentIndex(rows.rows[4].input);
    m_inB->setCurrentIndex(rows.rows[5].input);
    m_atPos->setCurrentIndex(rows.atPos);
}

TrqRows frmTrqLimitSetup::shownRows() const {
    // The counterpart of applyRows. A box without a selection yields -1, which is passed on
    // unchanged, so trqComplaints sees what was left open.
    TrqRows r;
    for (int row = 0; row < kTrqRows; ++row) {
        r.rows[std::size_t(row)].limit = m_lim[std::size_t(row)]->currentIndex();
        r.rows[std::size_t(row)].direction = m_trq[std::size_t(row)]->currentIndex();
    }
    r.rows[4].input = m_inA->currentIndex();
    r.rows[5].input = m_inB->currentIndex();
    r.atPos = m_atPos->currentIndex();
    return r;
}

// ---------------------------------------------------------------------------
// Enabling, warnings, layout
// ---------------------------------------------------------------------------

void frmTrqLimitSetup::UpdateEnabling() {
    for (auto* c : findChildren<QComboBox*>())
        c->setEnabled(m_canEdit);
    // The two warning icons are labels too, but stay enabled so that their pixmap is not greyed
    // out for a user who may only look.
    for (auto* l : findChildren<QLabel*>())
        if (l != m_warnA && l != m_warnB) l->setEnabled(m_canEdit);
    // The edit right alone is not enough: an editor without a value on this node stays locked.
    for (auto* e : m_editors)
        e->setEditorEnabled(m_canEdit && e->ValueObjRef());
    for (auto* f : {m_frameTrqLim, m_limitsFrame, m_cwFrame, m_ccwFrame})
        colourFrameCaption(f, m_canEdit);
}

void frmTrqLimitSetup::rowEnabling() {
    // A direction can be chosen only while the row limits, which is index 0; both 1 and the
    // undecided -1 lock it.
    for (int row = 0; row < 4; ++row)
        m_trq[std::size_t(row)]->setEnabled(m_lim[std::size_t(row)]->currentIndex() == 0 && m_canEdit);
    // The editors follow the direction boxes just set, so the loop above has to run first. The
    // pairs are fixed: 217 belongs to row 1, 218 to row 2 and 219 to row 3.
    m_ed217->setEditorEnabled(m_trq[1]->isEnabled() && m_ed217->ValueObjRef());
    m_ed218->setEditorEnabled(m_trq[2]->isEnabled() && m_ed218->ValueObjRef());
    m_ed219->setEditorEnabled(m_trq[3]->isEnabled() && m_ed219->ValueObjRef());
    m_atPos->setEnabled(m_trq[3]->isEnabled());
    // In step and direction mode the input rows are unavailable as a whole, labels included.
    // Otherwise the limit box is open and the rest follows it: with index 1 in row 4, its
    // direction and input boxes are locked.
    const bool available = !stepAndDir() && m_canEdit;
    for (int row : {4, 5}) {
        m_lim[std::size_t(row)]->setEnabled(available);
        m_trq[std::size_t(row)]->setEnabled(available && m_lim[std::size_t(row)]->currentIndex() == 0);
        m_whenLbl[std::size_t(row)]->setEnabled(available);
        m_condLbl[std::size_t(row)]->setEnabled(available);
        (row == 4 ? m_inA : m_inB)->setEnabled(m_trq[std::size_t(row)]->isEnabled());
    }
}

void frmTrqLimitSetup::limClicked(int row) {
    // The edit right is not tested here, because UpdateEnabling and rowEnabling already keep the
    // limit boxes locked without it.
    netlib::skipFailure(
        [&] { m_trq[std::size_t(row)]->setEnabled(m_lim[std::size_t(row)]->currentIndex() == 0); });
    // All three editors are set again whichever row changed; for the other rows this only repeats
    // the state they had.
    netlib::skipFailure([&] {
        m_ed217->setEditorEnabled(m_trq[1]->isEnabled() && m_ed217->ValueObjRef());
        m_ed218->setEditorEnabled(m_trq[2]->isEnabled() && m_ed218->ValueObjRef());
        m_ed219->setEditorEnabled(m_trq[3]->isEnabled() && m_ed219->ValueObjRef());
        m_atPos->setEnabled(m_trq[3]->isEnabled());
    });
    if (row == 4 || row == 5) {
        netlib::skipFailure([&] {
            // The flag goes into the working copy and reaches the node only with OK. Index 0
            // stores 1, any other index stores 0, so Cancel leaves the node's own value alone.
            QPointer<netlib::FieldObj>& f = row == 4 ? m_aIsTrqLim : m_bIsTrqLim;
            if (f) f->setFieldVal(m_lim[std::size_t(row)]->currentIndex() == 0 ? 1 : 0);
        });
        (row == 4 ? m_inA : m_inB)->setEnabled(m_trq[std::size_t(row)]->isEnabled());
    }
}

void frmTrqLimitSetup::UpdateWarning(char input) {
    bool show = false;
    netlib::ValueObj* copy = GetWorkingCopy(413);
    const QPointer<netlib::FieldObj>& trq = input == 'A' ? m_aIsTrqLim : m_bIsTrqLim;
    // A warning needs an input that limits torque and has another use as well. "Input A as Torque
    // Limiter" at 1 alone shows nothing; with "Input A as Enable" also at 1 the icon appears.
    // Without a copy or a field, or in step and direction mode, it is hidden.
    if (copy && trq && trq->FieldVal() == 1 && !stepAndDir()) {
        for (const char* what :
             {"Enable", "Timer Reset", "Attention", "Home Sensor", "Limit Sensor", "Node Stop", "Trigger"})
            if (netlib::FieldObj* f = copy->Field(flag(input, what)); f && f->FieldVal() == 1) show = true;
    }
    (input == 'A' ? m_warnA : m_warnB)->setVisible(show);
}

void frmTrqLimitSetup::LayoutRows() {
    // trqLayout does all the arithmetic in twips, and this method only applies the result. The
    // result is kept in m_layout, which layout() hands out.
    TrqLayoutIn in;
    in.shortForm = m_shortForm;
    in.stepAndDir = stepAndDir();
    in.rowHeight = kRowHeight;
    in.labelHeight = kLabelHeight;
    in.limitsFrameHeight = kLimitsHeight;
    m_layout = trqLayout(in, kOuterTop);
    for (int row = 0; row < kTrqRows; ++row) {
        m_rowFrame[std::size_t(row)]->setVisible(m_layout.rowVisible[std::size_t(row)]);
        moveTop(m_rowFrame[std::size_t(row)], m_layout.rowTop[std::size_t(row)]);
    }
    m_stepAndDir->setVisible(m_layout.labelVisible);
    // The label's top is used only when the label shows; a hidden label keeps its old place.
    if (m_layout.labelVisible) moveTop(m_stepAndDir, m_layout.labelTop);
    moveTop(m_limitsFrame, m_layout.limitsFrameTop);
    m_frameTrqLim->resize(m_frameTrqLim->width(), common::Twips::toPixelsY(m_layout.outerFrameHeight));
    for (const char* name : {"OKCmd", "CancelCmd"})
        moveTop(findChild<QPushButton*>(QString::fromLatin1(name)), m_layout.buttonTop);
    // The outer height less the frame the window system adds.
    setFixedHeight(common::Twips::toPixelsY(m_layout.windowHeight - 450));
}

// ---------------------------------------------------------------------------
// OK
// ---------------------------------------------------------------------------

bool frmTrqLimitSetup::commit() {
    // The node can be released while the dialog is open. That is reported and counts as done,
    // since nothing is left to write to.
    if (!m_node) {
        reportReleased();
        return true;
    }
    if (!m_canEdit) return true;
    const TrqRows rows = shownRows();
    const QString complaints = trqComplaints(rows);
    // The check covers all rows before the first write is queued, so a refused set of conditions
    // leaves the node untouched.
    if (!complaints.isEmpty()) {
        platform::Dialogs::instance().msgBox(complaints, platform::Msg::Exclamation, common::LoadResString(22036));
        return false;
    }
    // Each entry holds a name, the write itself and a test for a refusal. Nothing is written while
    // the list is built; runWrites works through it at the end.
    std::vector<Write> writes;
    // A node without the edition interface takes no condition bits; its copies are still written.
    bool edition = true;
    // If the type name cannot be read, the flag keeps its true and the condition bits are still
    // attempted.
    netlib::skipFailure([&] { edition = m_node->typeName() == QLatin1String("nodeZORBMotor"); });
    if (edition) {
        // Both condition values are cleared before any bit is set, so conditions the user has
        // switched off do not survive. If 564 held 5 and the rows ask for masks 1 and 8, it goes
        // to 0, then 1, then 9.
        for (int n : {564, 565})
            writes.push_back({paramName(n), [this, n](const netlib::UserEdit& user) { m_node->setParamValue(n, 0, user); },
                              [this, n] { return heldRefusal(n, 0); }});
        for (const BitOp& op : trqBitOps(rows))
            writes.push_back({paramName(op.number),
                              [this, op](const netlib::UserEdit& user) {
                                  // withValueBit must run inside the action and not while the list
                                  // is built: each write has to start from what the previous one
                                  // left. Computed in advance, every value would still contain the
                                  // old bits and the last write would undo the others.
                                  m_node->setParamValue(op.number, withValueBit(op), user);
                              },
                              [this, op] { return heldRefusal(op.number, withValueBit(op)); }});
    }
    // The working copies follow the condition bits and are queued for every node type, including
    // the copy of 413 with the flags set by limClicked.
    for (Write& w : copyWrites(workingCopies()))
        writes.push_back(std::move(w));
    // A write that fails is passed over and the later ones are still tried.
    return runWrites(writes, CommitRule::SkipFailing);
}

} // namespace halvane
