/*
 * Lets the user view and change one field of a bound value, found by its key each time it is
 * needed. Signals from the value and its fields, and each change of key, binding or enabled state,
 * lead to refresh(), which has the derived editor rebuild its choices, mark the present value and
 * set its enabled state. In the other direction, a user's pick goes through choose(), which writes
 * the field and then refreshes, so the widgets end up showing what the field holds and not what
 * was clicked.
 */
#include "controls/FieldEditors.h"

#include "controls/EntryCheck.h"
#include "controls/UserWrite.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>

namespace controls {

FieldEditorBase::FieldEditorBase(QWidget* parent) : QWidget(parent) {}

netlib::FieldObj* FieldEditorBase::field() const {
    return m_value ? m_value->Field(m_fieldKey) : nullptr;
}

void FieldEditorBase::setFieldKey(const QString& key) {
    m_fieldKey = key;
    refresh();
}

void FieldEditorBase::setValueRef(netlib::ValueObj* value) {
    if (m_value) {
        // Must come before m_value is replaced: the old value would otherwise go on redrawing this
        // editor, and binding the same value again would double its ViewsRefresh connection.
        disconnect(m_value, nullptr, this, nullptr);
        for (netlib::FieldObj* f : m_value->Fields())
            disconnect(f, nullptr, this, nullptr);
    }
    m_value = value;
    if (value) {
        // Any field of the value may be the one named later; each change redraws.
        for (netlib::FieldObj* f : value->Fields())
            connect(f, &netlib::FieldObj::UpdateView, this, &FieldEditorBase::refresh, Qt::UniqueConnection);
        connect(value, &netlib::ValueObj::ViewsRefresh, this, &FieldEditorBase::refresh);
        // When the queued call runs, the QPointer has already become null, so field() finds
        // nothing and the editor empties itself.
        connect(value, &QObject::destroyed, this, &FieldEditorBase::refresh, Qt::QueuedConnection);
    }
    refresh();
}

void FieldEditorBase::setEditorEnabled(bool on) {
    m_enabled = on;
    refresh();
}

// The order matters: showCurrent() looks for the value among the choices that showChoices() has
// just built, and enableChoices() has to reach newly made buttons as well.
void FieldEditorBase::refresh() {
    netlib::FieldObj* f = field();
    showChoices(f);
    if (f) showCurrent(f->FieldVal());
    enableChoices(m_enabled && f);
}

void FieldEditorBase::choose(std::int64_t value) {
    netlib::FieldObj* f = field();
    // The widget has already moved to the user's pick, so refresh() puts it back although nothing
    // is written.
    if (!f || !m_enabled) {
        refresh();
        return;
    }
    // Picking the present value again neither writes nor emits Change.
    if (f->FieldVal() == value) return;
    try {
        // The user's edit: a setting a procedure holds refuses it; the choice goes back to the
        // motor's and the window shows why (controls::UserWrite).
        const QString held = UserWrite::attempt(
            this, [&](const netlib::UserEdit& user) { f->setFieldVal(value, user); }, [this] { refresh(); });
        if (!held.isEmpty()) {
            // The window's note or message says why; the editor keeps its own tool tip, which a
            // reason would outlive once the procedure has ended.
            emit Error(netlib::NetErrors::AccessDenied, held);
            return;
        }
    } catch (const netlib::OutsideError& e) {
        // The write threw: the widget returns to the field's value before the reason is shown, and
        // Error is emitted in place of Change.
        refresh();
        const QString reason = refusedReason(e.description());
        setToolTip(reason);
        emit Error(e.number(), reason);
        return;
    }
    refresh();
    emit Change();
}

DalFieldEditor::DalFieldEditor(QWidget* parent)
    : FieldEditorBase(parent), m_description(new QLabel(this)), m_list(new QComboBox(this)) {
    m_description->setObjectName(QStringLiteral("description"));
    m_list->setObjectName(QStringLiteral("list"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_description);
    row->addWidget(m_list, 1);
    // activated comes from the user's picks and not from setCurrentIndex(), so showing a value
    // never writes it back.
    connect(m_list, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_list->itemData(index);
        if (v.isValid()) choose(v.toLongLong());
    });
    // Called here because the base constructor cannot reach the overrides, and they need the label
    // and the list to exist.
    refresh();
}

void DalFieldEditor::setUserDescription(const QString& text) {
    m_userDescription = text;
    refresh();
}

QString DalFieldEditor::descriptionText() const {
    return m_description->text();
}

void DalFieldEditor::showChoices(netlib::FieldObj* field) {
    // The caption names the field the editor is set up for, bound or not.
    m_description->setText(m_userDescription.isEmpty() ? FieldKey() : m_userDescription);
    m_description->setVisible(!m_description->text().trimmed().isEmpty());
    // Clearing and refilling move the current index; the block keeps that from listeners on the
    // list.
    const QSignalBlocker block(m_list);
    m_list->clear();
    if (!field) return;
    for (netlib::ValNumObj* c : field->ValueChoices())
        if (c->Offered()) m_list->addItem(c->ItemName(), static_cast<qlonglong>(c->NumVal()));
}

void DalFieldEditor::showCurrent(std::int64_t value) {
    const QSignalBlocker block(m_list);
    const int i = m_list->findData(static_cast<qlonglong>(value));
    if (i >= 0) {
        m_list->setCurrentIndex(i);
    } else if (netlib::FieldObj* f = field()) {
        // A value not offered is shown by its name, as an entry of its own.
        m_list->addItem(f->ValueTextOf(value), static_cast<qlonglong>(value));
        // With 1 and 2 offered and a present value of 7, the list gains a third entry for 7. The
        // next refresh clears the list, so such entries do not pile up.
        m_list->setCurrentIndex(m_list->count() - 1);
    }
}

void DalFieldEditor::enableChoices(bool on) {
    m_list->setEnabled(on);
}

FieldRadioGrpEditor::FieldRadioGrpEditor(QWidget* parent)
    : FieldEditorBase(parent), m_frame(new QGroupBox(this)), m_row(new QHBoxLayout(m_frame)),
      m_buttons(new QButtonGroup(this)) {
    m_frame->setObjectName(QStringLiteral("frame"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_frame);
    m_row->setContentsMargins(4, 0, 4, 0);
    // The button's id is the choice's number, so it is passed on as the value. setChecked() does
    // not emit idClicked, so marking the present value writes nothing.
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) { choose(id); });
    refresh();
}

QString FieldRadioGrpEditor::Caption() const {
    return m_frame->title();
}

void FieldRadioGrpEditor::setCaption(const QString& text) {
    m_frame->setTitle(text);
}

void FieldRadioGrpEditor::showChoices(netlib::FieldObj* field) {
    QList<std::pair<int, QString>> wanted;
    if (field)
        for (netlib::ValNumObj* c : field->ValueChoices())
            if (c->Offered()) wanted.append({c->NumVal(), c->ItemName()});
    // Number, name and order must all match for the buttons to stay; a renamed choice rebuilds the
    // whole row.
    QList<std::pair<int, QString>> present;
    for (QAbstractButton* b : m_buttons->buttons())
        present.append({m_buttons->id(b), b->text()});
    if (present == wanted) return; // the same buttons: keep them (and the focus)
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    for (QAbstractButton* b : m_buttons->buttons()) {
        m_buttons->removeButton(b);
        delete b;
    }
    for (const auto& [number, name] : wanted) {
        auto* b = new QRadioButton(name, m_frame);
        m_row->addWidget(b);
        m_buttons->addButton(b, number);
    }
}

void FieldRadioGrpEditor::showCurrent(std::int64_t value) {
    if (QAbstractButton* b = m_buttons->button(static_cast<int>(value))) {
        b->setChecked(true);
    } else if (QAbstractButton* checked = m_buttons->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. A value without a button thus leaves none marked.
        m_buttons->setExclusive(false);
        checked->setChecked(false);
        m_buttons->setExclusive(true);
    }
}

void FieldRadioGrpEditor::enableChoices(bool on) {
    // The caption looks as its choices do: grey when none can be chosen.
    m_frame->setEnabled(on);
    for (QAbstractButton* b : m_buttons->buttons())
        b->setEnabled(on);
}

} // namespace controls
