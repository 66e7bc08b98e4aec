/*
 * Lets the user edit a motor's name, its mechanical description and a do-not-ask box, and writes
 * what differs when the dialog is committed. attachSteps reads the originals from the node and
 * fills the controls; commit hands originals and control contents to plannedWrites, which touches
 * no control or node, and turns its answer into a list of writes. m_loading marks text changes
 * made by the code, so that descEdit_Change ignores them. UpdateEnabling has to follow each change
 * of the node, the edit right or the connection, because it derives the state of the controls from
 * all three.
 */
#include "halvane/tuning/windows/frmMotorID.h"

#include "common/StringTable.h"
#include "controls/CheckCaption.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtCore/QTimer>
#include <QtGui/QTextCursor>
#include <QtGui/QValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <utility>
#include <vector>

namespace halvane {

namespace {

/// A name is one line of printable characters: tab, line breaks and other
/// control characters are refused (typed or pasted).
class PrintableText : public QValidator {
public:
    using QValidator::QValidator;
    // The answer is either Invalid or Acceptable, so a paste such as "Axis", tab, "1" is refused
    // whole instead of losing its tab. Empty text passes. A surrogate half has a category of its
    // own, not Other_Control, so characters outside the Basic Multilingual Plane pass too.
    State validate(QString& input, int&) const override {
        for (const QChar c : input)
            if (c.category() == QChar::Other_Control) return Invalid;
        return Acceptable;
    }
};

/// The description: blanks at both ends removed (the trimmed text is stored).
QString trimmedBlanks(const QString& text) {
    // QString::trimmed also strips tabs and line breaks at the ends; line breaks inside the
    // description stay.
    return text.trimmed();
}

} // namespace

// Builds the controls from top to bottom, then connects them, then localizes. The order matters at
// the end: localizeCaptions runs when the captioned controls exist, and the separate caption of
// the check box is made after it.
frmMotorID::frmMotorID(QWidget* parent) : SetupDialog(QStringLiteral("frmMotorID"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17750:Motor Identity Setup"));
        auto* top = new QVBoxLayout(this);
        // The window always takes the size its layout asks for, so the user cannot resize it; the
        // fixed label widths below therefore set its width.
        top->setSizeConstraint(QLayout::SetFixedSize);
        constexpr int kWidth = 440;

        nameFrame = new QGroupBox(QStringLiteral(":17751:Motor Name"), this);
        nameFrame->setObjectName(QStringLiteral("nameFrame"));
        auto* nameBox = new QVBoxLayout(nameFrame);
        Label1 = makeLabel(QStringLiteral("Label1"), QString(), nameFrame);
        Label1->setFixedWidth(kWidth);
        userIDedit = new QLineEdit(nameFrame);
        userIDedit->setObjectName(QStringLiteral("userIDedit"));
        // The limit counts characters, not UTF-16 units (userIDedit_Change).
        userIDedit->setValidator(new PrintableText(userIDedit));
        auto* nameExample =
            makeLabel(QStringLiteral("Label_0"), QStringLiteral(":17753:Example name"), nameFrame);
        nameBox->addWidget(Label1);
        nameBox->addWidget(userIDedit);
        nameBox->addWidget(nameExample);
        top->addWidget(nameFrame);

        descFrame = new QGroupBox(QStringLiteral(":17754:Mechanical System Description"), this);
        descFrame->setObjectName(QStringLiteral("descFrame"));
        auto* descBox = new QVBoxLayout(descFrame);
        auto* descHelp = makeLabel(QStringLiteral("Label_1"),
                                   QStringLiteral(":17755:This description identifies..."), descFrame);
        descHelp->setFixedWidth(kWidth);
        descEdit = new QPlainTextEdit(descFrame);
        descEdit->setObjectName(QStringLiteral("descEdit"));
        // Tab moves on to the next control; without this it would put a tab character into the
        // description.
        descEdit->setTabChangesFocus(true);
        // Room for four lines of text plus 12 pixels: with a line spacing of 15 the box is 72
        // pixels high.
        descEdit->setFixedHeight(4 * QFontMetrics(descEdit->font()).lineSpacing() + 12);
        auto* descExample =
            makeLabel(QStringLiteral("Label2"), QStringLiteral(":17756:Example description"), descFrame);
        charsLbl = makeLabel(QStringLiteral("charsLbl"), QString(), descFrame);
        charsLbl->setAlignment(Qt::AlignRight);
        descBox->addWidget(descHelp);
        descBox->addWidget(descEdit);
        descBox->addWidget(descExample);
        descBox->addWidget(charsLbl);
        top->addWidget(descFrame);

        doNotAckFrame = new QGroupBox(QStringLiteral(":17758:Verify Tuning Upon Connection"), this);
        doNotAckFrame->setObjectName(QStringLiteral("doNotAckFrame"));
        auto* askBox = new QVBoxLayout(doNotAckFrame);
        optimizeLbl = makeLabel(QStringLiteral("optimizeLbl"), QString(), doNotAckFrame);
        optimizeLbl->setFixedWidth(kWidth);
        dontOptimizeChk = new QCheckBox(QStringLiteral(":17760:Do not ask again"), doNotAckFrame);
        dontOptimizeChk->setObjectName(QStringLiteral("dontOptimizeChk"));
        auto* chkRow = new QHBoxLayout;
        chkRow->addWidget(dontOptimizeChk, 0, Qt::AlignTop);
        askBox->addWidget(optimizeLbl);
        askBox->addLayout(chkRow);
        top->addWidget(doNotAckFrame);
        addButtons(top);

        // textChanged also fires when the code sets the text, so the handler itself has to tell
        // the two cases apart by m_loading.
        connect(descEdit, &QPlainTextEdit::textChanged, this, [this] { descEdit_Change(); });
        connect(userIDedit, &QLineEdit::textChanged, this, [this] { userIDedit_Change(); });
        userIDedit->installEventFilter(this);
        descEdit->installEventFilter(this);

        // Has to exist before a node is attached: attachSteps, UpdateEnabling, commit and the
        // destructor use m_live without a null check.
        m_live = new LiveWindowLink(this, this);
        connect(m_live, &LiveWindowLink::connectionLost, this, [this] { UpdateEnabling(); });
        localizeCaptions();
        // The long caption wraps beside the box.
        chkRow->addWidget(new controls::CheckCaption(dontOptimizeChk, doNotAckFrame), 1);
    });
}

// Cuts the link's signals while the window is still whole; otherwise connectionLost could run
// UpdateEnabling on members that are already destroyed.
frmMotorID::~frmMotorID() {
    // Closing the window on its way out reports a deactivation: nobody here hears it.
    m_live->disconnect(this);
}

// Does not clamp: 24 used characters give 100, but 130 would give -6. UpdateCharsLeft therefore
// shortens the text before it counts.
QString frmMotorID::charsLeftText(int used) {
    return common::LoadResString(17757) + QString::number(kMaxDescription - used);
}

// Steps over the second half of a surrogate pair, so "A", an emoji and "B" are four UTF-16 units
// but three characters. A half without its partner counts as one, and the bounds test keeps a
// trailing high half from reading past the end.
int frmMotorID::characterCount(const QString& text) {
    int n = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++n)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    return n;
}

// Walks the text by the same pair rule as characterCount, and the two must stay alike, or a
// shortened text could still count as too long. For "A", an emoji and "B" with n = 2 the walk ends
// at unit 3, so the emoji is kept whole. A shorter text comes back unchanged.
QString frmMotorID::firstCharacters(const QString& text, int n) {
    qsizetype i = 0;
    for (int kept = 0; kept < n && i < text.size(); ++kept, ++i)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
    return text.left(i);
}

// The variant is read here, so setIsForVyq must be called before the reset to affect the two
// texts.
void frmMotorID::resetDesign() {
    // The two texts of the variant (the localiser replaces them at this load).
    Label1->setText(m_isForVyq ? QStringLiteral(":17761:") : QStringLiteral(":17752:"));
    optimizeLbl->setText(m_isForVyq ? QStringLiteral(":17762:") : QStringLiteral(":17759:"));
    // The earlier value is saved and put back instead of plain false, so that a caller which has
    // already set m_loading keeps its protection.
    const bool was = m_loading;
    m_loading = true;
    userIDedit->clear();
    descEdit->clear();
    dontOptimizeChk->setChecked(false);
    m_loading = was;
    // Set by hand because clearing the box under m_loading does not update the counter; it shows
    // 124.
    charsLbl->setText(charsLeftText(0));
}

// Binds the window to a node, or to none, and loads the controls. m_node is set before the edit
// right is refreshed, and UpdateEnabling comes last because it needs that right, m_hasDesc and
// m_dontAskFld.
void frmMotorID::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // Every statement is attempted; an error skips only that statement.
    netlib::skipFailure([&] { BindNetwork(theNet); });
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    netlib::skipFailure([&] { m_live->subscribe(theNet, LiveWindowLink::TimerTicks); });
    m_live->watchNode(theNode);
    refreshEditRight();
    // Cleared first, so that a failed lookup cannot leave the field of an earlier node in place.
    m_dontAskFld = nullptr;
    netlib::skipFailure([&] {
        if (theNode)
            m_dontAskFld =
                theNode->Param(TuningParam::TuneCfg)->Field(QStringLiteral("Don't Ask About Load Change"));
    });
    // These defaults stand when there is no node or a read fails: an empty name, "N/A" as
    // description and a description box that stays disabled.
    m_origUserID.clear();
    m_origDesc = QStringLiteral("N/A");
    m_hasDesc = false;
    netlib::skipFailure([&] {
        if (theNode) m_origUserID = theNode->UserID();
    });
    netlib::skipFailure([&] {
        if (theNode && theNode->ParamExists(388)) {
            m_hasDesc = true;
            m_origDesc = theNode->Param(388)->Value()->Text();
        }
    });
    const bool was = m_loading;
    m_loading = true;
    netlib::skipFailure([&] { userIDedit->setText(firstCharacters(m_origUserID, kMaxUserId)); });
    netlib::skipFailure([&] { descEdit->setPlainText(m_origDesc); });
    // Called directly, since m_loading mutes the change handler; it also cuts a stored description
    // that is over the limit.
    netlib::skipFailure([&] { UpdateCharsLeft(); });
    netlib::skipFailure([&] {
        if (m_dontAskFld) dontOptimizeChk->setChecked(m_dontAskFld->FieldVal() != 0);
    });
    m_loading = was;
    UpdateEnabling();
}

// All three controls need the edit right, a node and an unbroken connection. The description also
// needs parameter 388 on the motor, and the check box needs its field. Disabling leaves the
// contents as they are.
void frmMotorID::UpdateEnabling() {
    const bool live = m_canEdit && m_node && !m_live->lost();
    descEdit->setEnabled(live && m_hasDesc);
    userIDedit->setEnabled(live);
    dontOptimizeChk->setEnabled(live && m_dontAskFld);
}

// Cuts the description to the limit and shows what is left: a paste that makes 130 characters
// keeps the first 124 and shows 0. setPlainText fires textChanged again, and m_loading stops that
// from re-entering here.
void frmMotorID::UpdateCharsLeft() {
    const bool was = m_loading;
    m_loading = true;
    netlib::skipFailure([&] {
        const QString text = descEdit->toPlainText();
        if (characterCount(text) > kMaxDescription) {
            descEdit->setPlainText(firstCharacters(text, kMaxDescription));
            // setPlainText puts the caret at the start, so it is moved to the end for the user to
            // go on typing there.
            QTextCursor end = descEdit->textCursor();
            end.movePosition(QTextCursor::End);
            descEdit->setTextCursor(end);
        }
        charsLbl->setText(charsLeftText(characterCount(descEdit->toPlainText())));
    });
    m_loading = was;
}

void frmMotorID::descEdit_Change() {
    if (!m_loading) UpdateCharsLeft();
}

// Does not look at m_loading, so it limits text from any source. The signals are blocked while the
// shortened text is set, which keeps this handler from being called again.
void frmMotorID::userIDedit_Change() {
    const QString text = userIDedit->text();
    if (characterCount(text) <= kMaxUserId) return;
    const QSignalBlocker quiet(userIDedit);
    userIDedit->setText(firstCharacters(text, kMaxUserId));
    userIDedit->end(false);
}

// The selection waits for a zero timer because the mouse press that follows the focus change would
// clear it. The edit box is the timer's context object, so the call is dropped if the box is
// destroyed first. The event itself is passed on.
bool frmMotorID::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // A box that gains the focus selects its whole text (after the click that placed the caret).
        if (watched == userIDedit)
            QTimer::singleShot(0, userIDedit, [e = userIDedit] { e->selectAll(); });
        else if (watched == descEdit)
            QTimer::singleShot(0, descEdit, [e = descEdit] { e->selectAll(); });
    }
    return SetupDialog::eventFilter(watched, event);
}

frmMotorID::Writes frmMotorID::plannedWrites(const Edits& in) {
    Writes out;
    // Without the edit right nothing is written (the field neither).
    if (!in.canEdit) return out;
    if (in.userId != in.origUserId) out.userId = in.userId;
    // Trimming comes after the comparison: "Belt" changed to "Belt " counts as different and plans
    // a write of "Belt".
    if (in.hasDescription && in.description != in.origDescription)
        out.description = trimmedBlanks(in.description);
    if (in.hasDontAsk) {
        const std::int64_t value = in.box == Qt::Checked ? 1 : 0;
        if (in.storedDontAsk != value) out.dontAsk = value;
    }
    return out;
}

// Returns true after telling the user that the node is gone or unreachable, false when a setting
// is held, and otherwise the result of runWrites.
bool frmMotorID::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    // Starts as false, so an IsOnline call that fails counts as offline.
    bool online = false;
    netlib::skipFailure([&] { online = m_node->IsOnline(); });
    if (m_live->lost() || !online) {
        platform::Dialogs::instance().msgBox(nothingWrittenText(), platform::Msg::Exclamation, windowTitle());
        return true;
    }
    Edits in;
    in.canEdit = m_canEdit;
    in.origUserId = m_origUserID;
    in.userId = userIDedit->text();
    in.hasDescription = m_hasDesc;
    in.origDescription = m_origDesc;
    in.description = descEdit->toPlainText();
    in.hasDontAsk = m_dontAskFld != nullptr;
    // Read now and not at attach, so the box is compared with the motor's present value. If the
    // read fails, 0 stands, and only a ticked box is written.
    if (m_dontAskFld) netlib::skipFailure([&] { in.storedDontAsk = m_dontAskFld->FieldVal(); });
    in.box = dontOptimizeChk->checkState();
    const Writes planned = plannedWrites(in);

    // The writes hold guarded pointers, so each one does nothing if its node or field has been
    // deleted by then.
    QPointer<netlib::PhysDriveObj> node(m_node);
    std::vector<Write> writes;
    if (planned.userId)
        writes.push_back({QStringLiteral("Motor Name"), [node, text = *planned.userId](const netlib::UserEdit&) {
                              if (node) node->setUserID(text); // the node's name, no setting a procedure holds
                          }});
    if (planned.description)
        writes.push_back({QStringLiteral("Mechanical System Description"),
                          [node, text = *planned.description](const netlib::UserEdit& user) {
                              if (node) node->Param(388)->Value()->SetText(text, user);
                          }});
    if (planned.dontAsk)
        writes.push_back({QStringLiteral("Verify Tuning Upon Connection"),
                          [field = m_dontAskFld, value = *planned.dontAsk](const netlib::UserEdit& user) {
                              if (field) field->setFieldVal(value, user);
                          },
                          [field = m_dontAskFld, value = *planned.dontAsk] {
                              // Asks about the whole raw value the owner would get with this field
                              // changed, before anything is written.
                              return field && field->owner()
                                         ? netlib::EditGuard::refusal(*field->owner(), field->rawWith(value))
                                         : QString();
                          }});
    // Comes before runWrites, so a refusal of the box also holds back the name and the
    // description; their typed text stays in the controls.
    if (refuseHeld(writes)) {
        // The box the motor refused shows what it keeps.
        const bool was = std::exchange(m_loading, true);
        netlib::skipFailure([&] {
            if (m_dontAskFld) dontOptimizeChk->setChecked(m_dontAskFld->FieldVal() != 0);
        });
        m_loading = was;
        return false;
    }
    return runWrites(writes, CommitRule::SkipFailing);
}

// With m_node null, a later commit only reports the release, and UpdateEnabling disables
// everything.
void frmMotorID::ReleaseNodeRefs() {
    dropNetwork();
    m_live->unsubscribe();
    m_live->watchNode(nullptr);
    m_node = nullptr;
    m_canEdit = false;
}

} // namespace halvane
