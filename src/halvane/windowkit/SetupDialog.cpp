/*
 * Keeps a setup window's edits in working copies of the node's parameters and writes them to the
 * node on OK. AttachControl() loads the window, then binds the node, which gives the editors their
 * copies, and the network, whose access-level changes decide the edit right. OKCmd_Click()
 * confirms pending typing and stops at refused entries; the commit() here then turns the changed
 * copies into Write records, which runWrites() checks for held settings before it writes the first
 * one. Refused entries and held settings share one note label. Closing saves the placement and
 * clears m_loaded, so the next show or attach loads the window again.
 */
#include "halvane/windowkit/SetupDialog.h"
#include "halvane/windowkit/NoteRoom.h"

#include "netlib/api/EditGuard.h"

#include "common/ControlTypes.h"
#include "common/ControlUtils.h"
#include "common/Twips.h"
#include "controls/FieldEditors.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "netlib/api/CTimerMM.h"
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
#include "platform/DebugOutput.h"
#include "platform/Dialogs.h"

#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPalette>
#include <QtGui/QShowEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <algorithm>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <exception>
#include <stdexcept>

namespace halvane {

namespace {
constexpr int kWarning = platform::Msg::Exclamation; // with the OK button alone
constexpr int kRecheckMs = 250; // how often a refusal note asks whether it still holds
} // namespace

SetupDialog::SetupDialog(const QString& typeName, QWidget* parent) : ToolWindow(parent), m_typeName(typeName) {
    setObjectName(typeName);
}

SetupDialog::~SetupDialog() = default;

void SetupDialog::construct(const std::function<void()>& steps, const QString& traceName) {
    // Put back at the end instead of cleared, so a construct() inside a section that is already
    // busy does not end that section.
    const bool was = m_busy;
    m_busy = true;
    try {
        steps();
    } catch (const std::exception& e) {
        // A failed step is traced and not passed on: the window stays, with the controls made
        // before the failure.
        platform::DebugOutput::write((traceName.isEmpty() ? m_typeName : traceName) +
                                     QStringLiteral(".Form_Initialize: err=") +
                                     netlib::failureDescription(e) + QStringLiteral("\r\n"));
    }
    m_busy = was;
}

// ---------------------------------------------------------------------------
// Building the controls
// ---------------------------------------------------------------------------

controls::ParamEditor* SetupDialog::makeEditor(QWidget* parent, const QString& name, int number, int index,
                                               int widthTwips, const QString& description, const QString& unit) {
    auto* e = new controls::ParamEditor(parent ? parent : this);
    e->setObjectName(name);
    e->setParameter(number);
    e->setIndex(index);
    e->setEditorWidth(common::Twips::toPixelsX(widthTwips));
    if (!description.isEmpty()) e->setUserDescription(description);
    if (!unit.isEmpty()) e->setUserUnit(unit);
    return e;
}

QLabel* SetupDialog::makeLabel(const QString& name, const QString& caption, QWidget* parent) {
    auto* l = new QLabel(caption, parent ? parent : this);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

void SetupDialog::localizeCaptions() {
    XmlRegFormShimware::LocalizeForm(this);
    // After the localizing, because the room depends on the captions the buttons now show.
    common::ControlUtils::RoomForButtonCaptions(this);
}

QLabel* SetupDialog::makeRefusedLabel(QWidget* parent) {
    // There is one note per window: the first caller decides its parent, and later calls get the
    // same label whatever parent they name. A window that wants it in a place of its own has to
    // ask before ensureNote() does.
    if (!m_refusedLbl) {
        m_refusedLbl = new QLabel(parent ? parent : this);
        m_refusedLbl->setObjectName(QStringLiteral("refusedLbl"));
        m_refusedLbl->setWordWrap(true);
        QPalette pal = m_refusedLbl->palette();
        pal.setColor(QPalette::WindowText, QColor(160, 0, 0));
        m_refusedLbl->setPalette(pal);
        m_refusedLbl->hide();
    }
    return m_refusedLbl;
}

QStringList SetupDialog::refusedEntries() const {
    QStringList out;
    for (controls::ParamEditor* e : findChildren<controls::ParamEditor*>())
        if (e->Refused())
            out << QStringLiteral("%1: \"%2\" - %3").arg(e->displayName(), e->text(), e->RefusedReason());
    return out;
}

bool SetupDialog::showRefusal(const QString& reason, const Recheck& recheck) {
    ensureNote();
    m_refusal = reason;
    // An empty reason drops the question as well, which stops the timer below and takes the
    // refusal out of the note. The conditional makes a copy, so recheckRefusal() can pass
    // m_recheck itself.
    m_recheck = reason.isEmpty() ? Recheck() : recheck;
    if (!m_recheckTimer) {
        m_recheckTimer = new netlib::CTimerMM(this);
        m_recheckTimer->setInterval(kRecheckMs);
        connect(m_recheckTimer, &netlib::CTimerMM::Timer, this, [this] { recheckRefusal(); });
    }
    m_recheckTimer->setEnabled(static_cast<bool>(m_recheck));
    updateRefusedLabel();
    return true;
}

void SetupDialog::recheckRefusal() {
    if (!m_recheck) return;
    QString now;
    // A question that fails and is skipped leaves now empty, which ends the refusal just as a
    // released setting does.
    netlib::skipFailure([&] { now = m_recheck(); });
    // The same reason again changes nothing; without this the note would be laid out anew four
    // times a second.
    if (now == m_refusal) return;
    // The procedure has ended and the value is back (the note goes and gives back its room), or
    // the reason changed (its value now waits to go back).
    showRefusal(now, m_recheck);
}

void SetupDialog::updateRefusedLabel() {
    ensureNote();
    // Nothing is built while the note is held: the call after the release collects the entries and
    // the refusal as they stand then.
    if (holdNoteForClick()) return;
    QStringList refused = refusedEntries();
    QString text = refused.isEmpty() ? QString()
                                     : QStringLiteral("Not accepted:\n") + refused.join(u'\n') +
                                           QStringLiteral("\nCorrect it, or press Ctrl+Z in the field to put "
                                                          "back the motor's value.");
    // The two parts are independent. The note may carry refused entries, a held setting or both,
    // and text is still empty here if no entry is refused; if it stays empty, show() hides the
    // note.
    if (!m_refusal.isEmpty()) {
        if (!text.isEmpty()) text += u'\n';
        text += QStringLiteral("Not changed (the motor keeps its value): ") + m_refusal;
        // The window the note sends the user to takes no click while this one is modal.
        if (windowModality() != Qt::NonModal) {
            const auto* cancel = findChild<QAbstractButton*>(QStringLiteral("CancelCmd"));
            // The mnemonic mark is taken out of the caption: a button "&Cancel" makes the line
            // begin "Close this window first (Cancel):". Without such a button the brackets are
            // left out too.
            text += u'\n' + modalNoteText(cancel ? cancel->text().remove(u'&') : QString());
        }
    }
    // The note has its room whatever the window does with its own size (NoteRoom).
    m_noteRoom->show(text);
}

QString SetupDialog::modalNoteText(const QString& cancel) {
    return QStringLiteral("Close this window first%1: while it is open, the other windows take no clicks.")
        .arg(cancel.isEmpty() ? QString() : QStringLiteral(" (") + cancel + u')');
}

bool SetupDialog::holdNoteForClick() {
    // The press of a click ended an edit (OK pressed after a corrected entry): a note that came or
    // went now would move OK away from under the pointer before the release, and the click would
    // be lost. The note follows once the button is released, after the click.
    if (m_noteHeldForClick) return true;
    // A hidden window has no button that could slip from under the pointer, so its note changes at
    // once even with a mouse button down.
    if (QGuiApplication::mouseButtons() == Qt::NoButton || !isVisible()) return false;
    m_noteHeldForClick = true;
    // On the whole application, since the release may go to a widget other than this window.
    qApp->installEventFilter(this);
    return true;
}

bool SetupDialog::eventFilter(QObject* watched, QEvent* e) {
    // With two buttons down the first release is not enough; the note waits until none is pressed.
    if (m_noteHeldForClick && e->type() == QEvent::MouseButtonRelease &&
        QGuiApplication::mouseButtons() == Qt::NoButton) {
        m_noteHeldForClick = false;
        qApp->removeEventFilter(this);
        // After the release has reached its button.
        QTimer::singleShot(0, this, [this] { updateRefusedLabel(); });
    }
    return ToolWindow::eventFilter(watched, e);
}

void SetupDialog::keepNoteOnScreen() {
    // The window grew downwards: it moves up as far as the note needs to stay on the screen.
    if (!isVisible()) return;
    if (layout()) layout()->activate();
    netlib::skipFailure([this] { FormFuncsXML::KeepOnScreen(this, FormFuncsXML::workAreaFor(this, nullptr)); });
}

void SetupDialog::giveBackNoteRoom() {
    // There is no NoteRoom before the first ensureNote(), and then no room to give back.
    if (m_noteRoom) m_noteRoom->giveBack();
}

void SetupDialog::ensureNote() {
    // Every window has the note, and the room for it, whether it placed it or not.
    if (!m_refusedLbl) makeRefusedLabel(this);
    // The label has to exist by now: NoteRoom's constructor reads its parent and adds it to the
    // window's layout if no layout has it yet. The NoteRoom becomes a child of this window, which
    // deletes it.
    if (!m_noteRoom) m_noteRoom = new NoteRoom(this, m_refusedLbl, [this] { keepNoteOnScreen(); });
}

void SetupDialog::watchEditors() {
    // Every window names a refused entry and the reason under its editors (the note, ensureNote).
    for (controls::ParamEditor* e : findChildren<controls::ParamEditor*>()) {
        // This runs at every load, so a window closed and shown again would otherwise connect its
        // editors twice. Editors added since the last load are picked up here.
        if (m_watchedEditors.contains(e)) continue;
        m_watchedEditors << e;
        connect(e, &controls::ParamEditor::RefusedChanged, this, [this] { updateRefusedLabel(); });
        connect(e, &controls::ParamEditor::Error, this, [this] { updateRefusedLabel(); });
    }
}

void SetupDialog::keyPressEvent(QKeyEvent* e) {
    // Esc has E-stopped every motor on its way here (the hot key sees it first);
    // in a modal dialog it also closes the dialog, as Cancel does.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier && windowModality() != Qt::NonModal &&
        isVisible()) {
        // Returning from here keeps the base class from acting on the same key a second time. A
        // modeless window, or Esc with a modifier, goes on to the base class.
        e->accept();
        CancelCmd_Click();
        return;
    }
    ToolWindow::keyPressEvent(e);
}

void SetupDialog::addButtons(QBoxLayout* layout, const QString& okCaption, const QString& cancelCaption) {
    // Added ahead of the button row, so in a vertical layout the note stands above OK and Cancel.
    // ensureNote() then uses this label instead of making one.
    layout->addWidget(makeRefusedLabel());
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* ok = new QPushButton(okCaption, this);
    ok->setObjectName(QStringLiteral("OKCmd"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(cancelCaption, this);
    // updateRefusedLabel() finds the button by this name to quote its caption.
    cancel->setObjectName(QStringLiteral("CancelCmd"));
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { OKCmd_Click(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });
}

// ---------------------------------------------------------------------------
// Load and unload
// ---------------------------------------------------------------------------

void SetupDialog::ensureLoaded() {
    if (m_loaded) return;
    // Set before the steps, so that a show or an attach caused by one of them does not start a
    // second load.
    m_loaded = true;
    ensureNote();
    watchEditors();
    {
        BusyGuard busy(*this);
        netlib::skipFailure([this] { resetDesign(); });
    }
    // Done once in the window's life, not at each load. The captions are localized before the
    // measuring because their length goes into the size that adjustSize() finds.
    if (!m_sized) {
        // The designed size: what the controls need (a stored placement may move it).
        netlib::skipFailure([this] { XmlRegFormShimware::LocalizeForm(this); });
        adjustSize();
        m_sized = true;
    }
    // After the sizing, or adjustSize() would undo a stored size.
    netlib::skipFailure([this] { XmlRegFormShimware::RestoreFormLoc(this, 0); });
    netlib::skipFailure([this] { XmlRegFormShimware::LocalizeForm(this); });
    recheckRefusal();     // a note no longer true does not come back
    updateRefusedLabel(); // an entry still refused gets its note back in the restored size
}

void SetupDialog::showEvent(QShowEvent* e) {
    // Before the base class, so the window comes up already localized and in its restored place.
    // After an AttachControl() the load has been done and this does nothing.
    ensureLoaded();
    ToolWindow::showEvent(e);
}

void SetupDialog::closeEvent(QCloseEvent* e) {
    // A window that was never loaded has no placement to save. A close() called from the unload
    // steps finds m_unloading set and goes straight to the base class, so the steps run once.
    if (m_loaded && !m_unloading) {
        m_unloading = true;
        netlib::skipFailure([this] { unloadSteps(); });
        // The placement kept is the window's own size, never the room a refusal note took.
        giveBackNoteRoom();
        netlib::skipFailure([this] { XmlRegFormShimware::SaveFormLoc(this); });
        // Both flags are settled before unloaded() goes out: a receiver that attaches or shows the
        // window again starts a full new load.
        m_loaded = false;
        m_unloading = false;
        emit unloaded();
    }
    ToolWindow::closeEvent(e);
}

void SetupDialog::unload() {
    close();
}

// ---------------------------------------------------------------------------
// Attach and release
// ---------------------------------------------------------------------------

void SetupDialog::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget*, const QString&,
                                const QString&) {
    // Before the binding: otherwise the first show would run resetDesign() over controls that
    // already hold the node's values.
    ensureLoaded();
    attachSteps(theNet, theNode);
}

void SetupDialog::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // Skipped separately, so a failure while binding the node does not keep the network from being
    // bound.
    netlib::skipFailure([&] { BindNode(theNode); });
    netlib::skipFailure([&] { BindNetwork(theNet); });
}

void SetupDialog::ReleaseControl() {
    ReleaseNodeRefs();
}

netlib::PhysDriveObj* SetupDialog::node() const {
    return m_node.data();
}

netlib::NetLib* SetupDialog::net() const {
    return m_net.data();
}

bool SetupDialog::editRightOf(netlib::PhysDriveObj* node) {
    if (!node) return false;
    netlib::LockLevelObj* lock = node->NodeLockLevel();
    // A node without a lock object gives no right, like no node at all.
    return lock && lock->Level() >= 2;
}

bool SetupDialog::nodeEditRight() const {
    return editRightOf(m_node);
}

void SetupDialog::refreshEditRight() {
    // Withdrawn first, so a question that fails leaves the window without the right instead of
    // with the old one.
    m_canEdit = false;
    if (m_node) netlib::skipFailure([this] { m_canEdit = nodeEditRight(); });
}

void SetupDialog::BindNode(netlib::PhysDriveObj* node) {
    // Has to come before the new binding: AddWorkingCopy() returns an existing copy of the same
    // number, so the new node's editors would show the old node's values and OK could write them
    // to the new node.
    clearWorkingCopies();
    m_node = node;
    // Lets reportReleased() tell a node that went away from one that was never there.
    // ReleaseNodeRefs() leaves this set on purpose of that test, while binding null clears it.
    m_hadNode = node != nullptr;
    if (!node) {
        m_canEdit = false;
        return;
    }
    if (followsAccessLevel()) refreshEditRight();
    BusyGuard busy(*this);
    bindEditors(editors());
    bindMore();
}

void SetupDialog::BindNetwork(netlib::NetLib* net) {
    // Ends the connection to the former supervisor; binding the same network twice would otherwise
    // deliver each access-level change twice.
    if (m_netSuper) disconnect(m_netSuper, nullptr, this, nullptr);
    m_netSuper = nullptr;
    m_net = net;
    m_busy = true;
    if (!net) return;
    if (followsAccessLevel()) {
        netlib::skipFailure([&] {
            m_netSuper = net->NetSupervisor();
            if (m_netSuper)
                connect(m_netSuper, &netlib::NetSupervisor::AccessLevelChanged, this,
                        &SetupDialog::netSuperAccessLevelChanged);
        });
    }
    m_busy = false;
}

void SetupDialog::netSuperAccessLevelChanged(netlib::NetAdapter* adapter) {
    if (!m_node) return;
    bool same = false;
    // A change on another adapter does not concern this window. If the adapter cannot be asked,
    // same stays false and the change is passed over.
    netlib::skipFailure([&] { same = m_node->Adapter() == adapter; });
    if (!same) return;
    // Ahead of accessLevelChanged(), so that step can already go by the new right.
    refreshEditRight();
    netlib::skipFailure([this] { accessLevelChanged(); });
}

void SetupDialog::dropNetwork() {
    if (m_netSuper) disconnect(m_netSuper, nullptr, this, nullptr);
    m_netSuper = nullptr;
    m_net = nullptr;
}

void SetupDialog::ReleaseNodeRefs() {
    dropNetwork();
    m_node = nullptr;
    m_canEdit = false;
    clearWorkingCopies();
    for (auto* e : findChildren<controls::ParamEditor*>()) {
        netlib::skipFailure([e] { e->setValueObjRef(nullptr); });
        // Outside the skipped call, so an editor is disabled even if letting go of its value
        // failed.
        e->setEditorEnabled(false);
    }
    for (auto* g : findChildren<controls::FieldRadioGrpEditor*>())
        netlib::skipFailure([g] { g->setValueRef(nullptr); });
    for (auto* b : findChildren<QAbstractButton*>()) {
        // Only the two option types are disabled here; other buttons keep their state.
        const QString type = common::ControlTypes::TypeName(b);
        if (type == QLatin1String("OptionButton") || type == QLatin1String("SSOption")) b->setEnabled(false);
    }
}

// ---------------------------------------------------------------------------
// Working copies
// ---------------------------------------------------------------------------

void SetupDialog::clearWorkingCopies() {
    // Editors bound to a copy let go of it first, so they show the unbound text at once.
    for (auto* e : findChildren<controls::ParamEditor*>())
        for (const auto& entry : m_copies)
            if (e->ValueObjRef() == entry.second.get()) e->setValueObjRef(nullptr);
    // The remembered values are keyed by the copy's address and must go before the copies are
    // freed: a later copy may get the same address and would be compared with values that are not
    // its own.
    for (const auto& entry : m_copies) m_originals.remove(entry.second.get());
    m_copies.clear();
}

void SetupDialog::rememberOriginal(const netlib::ValueObj* copy) {
    // A second call for the same copy replaces the first values; refuseHeld() uses this to start
    // from the motor's value again.
    if (copy) m_originals.insert(copy, {copy->raw(), copy->textValue()});
}

bool SetupDialog::copyChanged(const netlib::ValueObj* copy) const {
    const auto it = m_originals.constFind(copy);
    // A copy with no remembered values counts as changed, so it is written rather than silently
    // left out.
    if (it == m_originals.cend()) return true;
    return copy->raw() != it->first || copy->textValue() != it->second;
}

bool SetupDialog::levelAllows(int number) const {
    bool allowed = false;
    netlib::skipFailure([&] {
        if (!m_node || !m_node->ParamExists(number)) return;
        netlib::LockLevelObj* level = m_node->NodeLockLevel();
        netlib::LockLevelObj* lock = m_node->Param(number)->LockLevel();
        // A parameter without a lock is open at any level, but the node's own level must be known.
        // With level 2 a parameter locked at 2 is allowed and one locked at 3 is not. A missing
        // parameter or a failed question leaves allowed false.
        allowed = level && (!lock || level->Level() >= lock->Level());
    });
    return allowed;
}

bool SetupDialog::HasWorkingCopy(int num) const {
    return GetWorkingCopy(num) != nullptr;
}

netlib::ValueObj* SetupDialog::GetWorkingCopy(int num) const {
    const QString key = QString::number(num);
    for (const auto& [k, copy] : m_copies)
        if (k == key) return copy.get();
    return nullptr;
}

netlib::ValueObj* SetupDialog::AddWorkingCopy(netlib::ValueObj* param) {
    if (!param) return nullptr;
    // Editors of the same parameter share one copy, so commit() writes that parameter once.
    if (netlib::ValueObj* have = GetWorkingCopy(param->Number())) return have;
    auto copy = std::make_unique<netlib::ValueObj>();
    try {
        param->CopyTo(copy.get());
    } catch (const std::exception&) {
        return nullptr; // an empty copy would be written over the node on OK
    }
    netlib::ValueObj* out = copy.get();
    // Remembered only after CopyTo() has filled the copy; taken earlier, the values would make an
    // untouched copy look changed.
    rememberOriginal(out);
    m_copies.emplace_back(QString::number(out->Number()), std::move(copy));
    return out;
}

void SetupDialog::followCopy(netlib::ValueObj* copy, std::function<void()> show) {
    if (!copy) return;
    // The connection ends with the copy, so the copies made for another node have to be followed
    // anew.
    connect(copy, &netlib::ValueObj::ViewsRefresh, this, [this, show = std::move(show)] {
        const BusyGuard busy(*this);
        netlib::skipFailure(show);
    });
}

QList<netlib::ValueObj*> SetupDialog::workingCopies() const {
    QList<netlib::ValueObj*> out;
    for (const auto& entry : m_copies)
        out << entry.second.get();
    return out;
}

void SetupDialog::bindEditors(const QList<controls::ParamEditor*>& list) {
    for (controls::ParamEditor* e : list) {
        if (!e) continue;
        netlib::ValueObj* copy = nullptr;
        netlib::skipFailure([&] {
            const int n = e->Parameter();
            // The editor gets the copy and not the node's parameter, so typing leaves the node
            // alone until OK. For an inactive editor or a number the node lacks, copy stays null:
            // the editor is unbound and disabled below.
            if (e->Active() && m_node && m_node->ParamExists(n)) copy = AddWorkingCopy(m_node->Param(n));
        });
        e->setValueObjRef(copy);
        e->setEditorEnabled(copy != nullptr && levelAllows(copy->Number()));
    }
}

// ---------------------------------------------------------------------------
// OK and Cancel
// ---------------------------------------------------------------------------

QString SetupDialog::nothingWrittenText() {
    return QStringLiteral("Nothing was written: the motor is no longer attached.");
}

bool SetupDialog::reportReleased() {
    if (m_node || !m_hadNode) return false;
    platform::Dialogs::instance().msgBox(nothingWrittenText(), kWarning,
                                         windowTitle());
    // The message comes once: a second OK finds the flag cleared and closes the window without a
    // word.
    m_hadNode = false;
    return true;
}

QString SetupDialog::paramName(int number) const {
    QString name;
    netlib::skipFailure([&] {
        if (m_node && m_node->ParamExists(number)) name = m_node->Param(number)->Description();
    });
    // For number 12 this gives "parameter 12", and with a description "Gain" the line below gives
    // "Gain (parameter 12)".
    if (name.isEmpty()) return QStringLiteral("parameter %1").arg(number);
    return QStringLiteral("%1 (parameter %2)").arg(name).arg(number);
}

SetupDialog::Write SetupDialog::paramWrite(int number, double raw) {
    // The write runs later than it is made, so it holds a guarded pointer: a node destroyed in
    // between makes the write throw, and runWrites() lists it as failed.
    QPointer<netlib::PhysDriveObj> node(m_node);
    return {paramName(number),
            [node, number, raw](const netlib::UserEdit& user) {
                if (!node) throw std::runtime_error("the motor is no longer attached");
                node->Param(number)->Value()->setDblValue(raw, user);
            },
            [this, number, raw] { return heldRefusal(number, raw); }};
}

SetupDialog::Write SetupDialog::fieldWrite(int number, const QString& field, std::int64_t value, const QString& what) {
    QPointer<netlib::PhysDriveObj> node(m_node);
    return {what.isEmpty() ? QStringLiteral("%1 \"%2\"").arg(paramName(number), field) : what,
            [node, number, field, value](const netlib::UserEdit& user) {
                netlib::FieldObj* f = node ? node->Param(number)->Field(field) : nullptr;
                // A node that is gone and a field the parameter lacks end in the same error.
                if (!f)
                    throw netlib::OutsideError(netlib::NetErrors::ParamMissing, QStringLiteral("SetupDialog"),
                                               QStringLiteral("Field %1 not supported").arg(field));
                f->setFieldVal(value, user);
            },
            [this, number, field, value] { return heldFieldRefusal(number, field, value); }};
}

QString SetupDialog::heldRefusal(int number, double raw) const {
    QString why;
    netlib::skipFailure([&] {
        // No node, no such parameter or a failed question all leave the reason empty, which means
        // "not held"; the write itself then has to report what is wrong.
        if (m_node && m_node->ParamExists(number)) why = netlib::EditGuard::refusal(*m_node->Param(number), raw);
    });
    return why;
}

QString SetupDialog::heldFieldRefusal(int number, const QString& field, std::int64_t value) const {
    QString why;
    netlib::skipFailure([&] {
        if (!m_node || !m_node->ParamExists(number)) return;
        netlib::ValueObj* p = m_node->Param(number);
        // The guard is asked about a whole parameter value, so the field's new value is first put
        // into the parameter's raw value.
        if (const netlib::FieldObj* f = p->Field(field)) why = netlib::EditGuard::refusal(*p, f->rawWith(value));
    });
    return why;
}

bool SetupDialog::refuseHeld(const std::vector<Write>& writes) {
    QStringList held;
    std::vector<std::function<QString()>> asks;
    for (const Write& w : writes) {
        QString why;
        if (w.refusal) netlib::skipFailure([&] { why = w.refusal(); });
        if (why.isEmpty()) continue;
        // Two parameters held for the same reason give one line in the note, but both questions
        // are kept below, so the line stays until neither is held.
        if (!held.contains(why)) held << why;
        if (w.copy) {
            // The copy is about to show the motor's value again, which nothing refuses: the
            // note asks again about the value the user asked for, until the setting is let go.
            const int number = w.copy->Number();
            // Read now, because the CopyTo() below overwrites it with the motor's value.
            const double asked = w.copy->raw();
            asks.push_back([this, number, asked] { return heldRefusal(number, asked); });
        } else {
            asks.push_back(w.refusal);
        }
        // The field shows the motor's value again, as every control does after a refusal.
        if (w.copy) netlib::skipFailure([&] {
            if (m_node && m_node->ParamExists(w.copy->Number())) {
                m_node->Param(w.copy->Number())->CopyTo(w.copy);
                // The restored value becomes the new starting point; otherwise the next OK would
                // take the copy for a user's change.
                rememberOriginal(w.copy);
                w.copy->RefreshViews();
            }
        });
    }
    if (!held.isEmpty()) {
        // The note under the controls names each setting once; it goes once none is held any more.
        showRefusal(held.join(u'\n'), [asks] {
            // Built in the same order and with the same joining as held, so recheckRefusal() finds
            // an equal text as long as nothing has changed.
            QStringList now;
            for (const auto& ask : asks) {
                QString why;
                netlib::skipFailure([&] { why = ask(); });
                if (!why.isEmpty() && !now.contains(why)) now << why;
            }
            return now.join(u'\n');
        });
        return true;
    }
    return false;
}

bool SetupDialog::runWrites(const std::vector<Write>& writes, CommitRule rule) {
    // What a procedure holds is refused before anything is written: OK is one edit of the user's.
    if (refuseHeld(writes)) return false;
    QStringList failed;
    QStringList notReached;
    const netlib::UserEdit user;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        try {
            writes[i].run(user);
        } catch (const std::exception& e) {
            failed << QStringLiteral("%1: %2").arg(writes[i].what, netlib::failureDescription(e));
            // Of three writes A, B and C with B failing, A stays written, B is listed as failed
            // and C as not reached. Under the other rule C is still tried. Nothing already written
            // is taken back.
            if (rule == CommitRule::StopAtFirst) {
                for (std::size_t j = i + 1; j < writes.size(); ++j)
                    notReached << writes[j].what;
                break;
            }
        }
    }
    if (failed.isEmpty()) return true;
    QString text = QStringLiteral("These settings were not written to the motor:\n") + failed.join(u'\n');
    if (!notReached.isEmpty())
        text += QStringLiteral("\n\nNot written after that failure:\n") + notReached.join(u'\n');
    platform::Dialogs::instance().msgBox(text, kWarning, windowTitle());
    return false;
}

std::vector<SetupDialog::Write> SetupDialog::copyWrites(const QList<netlib::ValueObj*>& copies, bool everyCopy) {
    std::vector<Write> writes;
    for (netlib::ValueObj* copy : copies) {
        if (!copy || (!everyCopy && !copyChanged(copy))) continue; // only what the user changed
        const int n = copy->Number();
        bool exists = false;
        netlib::skipFailure([&] { exists = m_node && m_node->ParamExists(n); });
        if (!exists) continue;
        QPointer<netlib::ValueObj> c(copy);
        // The last member hands the copy to refuseHeld(), which puts the motor's value back into
        // it; paramWrite() and fieldWrite() leave that member out.
        writes.push_back({paramName(n),
                          [this, c, n](const netlib::UserEdit& user) {
                              if (!m_node || !c) return;
                              // The value is read from the copy when the write runs, not when the
                              // list is made.
                              m_node->Param(n)->Value()->setDblValue(c->Value()->DblValue(), user);
                          },
                          [this, c, n] { return c ? heldRefusal(n, c->raw()) : QString(); }, c});
    }
    return writes;
}

bool SetupDialog::commitCopies(const QList<netlib::ValueObj*>& copies, CommitRule rule) {
    return runWrites(copyWrites(copies), rule);
}

bool SetupDialog::commit() {
    // A true result means that the window may close, not that something was written: it also
    // covers a released node and, below, a window without the edit right.
    if (!m_node) {
        reportReleased();
        return true;
    }
    if (followsAccessLevel() && !m_canEdit) return true;
    return commitCopies(workingCopies(), commitRule());
}

void SetupDialog::OKCmd_Click() {
    // Typing not yet confirmed counts as confirmed; an entry an editor refused
    // keeps the window open with nothing written.
    for (controls::ParamEditor* e : findChildren<controls::ParamEditor*>())
        if (e->Enabled()) e->ConfirmEntry();
    if (const QStringList refused = refusedEntries(); !refused.isEmpty()) {
        updateRefusedLabel();
        platform::Dialogs::instance().msgBox(
            QStringLiteral("Nothing was written. Correct these entries, or press Ctrl+Z in them to go back to "
                           "the motor's value:\n") +
                refused.join(u'\n'),
            kWarning, windowTitle());
        return;
    }
    bool done = true;
    try {
        // Every window's own commit() writes as the user (runWrites): a setting a procedure holds
        // is refused before anything is written, and the note under the controls says why.
        done = commit();
    } catch (const std::exception& e) {
        // runWrites() reports its own failed writes; this message is for what commit() throws
        // outside them.
        platform::Dialogs::instance().msgBox(QStringLiteral("The settings were not written to the motor:\n%1")
                                                 .arg(netlib::failureDescription(e)),
                                             kWarning, windowTitle());
        done = false;
    }
    // After a refusal or a failed write the window stays open, so the user can change the entries
    // and press OK again.
    if (done) unload();
}

void SetupDialog::CancelCmd_Click() {
    // Edits held in working copies have not reached the node, so closing without commit() leaves
    // its values as they were.
    unload();
}

void SetupDialog::colourFrameCaption(QWidget* frame, bool canEdit) {
    if (!frame) return;
    // Starts from the frame's own palette, so colours other than the caption's stay as they are.
    QPalette pal = frame->palette();
    const QPalette app = QApplication::palette();
    // Only the enabled states: the labels and options inside inherit the frame's palette,
    // and a disabled one keeps the disabled text colour.
    const QColor caption = canEdit ? app.color(QPalette::ButtonText) : app.color(QPalette::Dark);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
        pal.setColor(g, QPalette::WindowText, caption);
    // Set from the application's palette whatever canEdit says, so a disabled option looks the
    // same in an editable and a locked frame.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, app.color(QPalette::Disabled, QPalette::WindowText));
    frame->setPalette(pal);
}

} // namespace halvane
