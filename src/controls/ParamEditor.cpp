#include "controls/ParamEditor.h"

#include "controls/EntryCheck.h"
#include "controls/UserWrite.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>
#include <optional>

namespace controls {

ParamEditor::ParamEditor(QWidget* parent)
    : QWidget(parent), m_description(new QLabel(this)), m_edit(new QLineEdit(this)), m_unit(new QLabel(this)) {
    m_initialText = QStringLiteral("N/A"); // the design-time default; panels may set their own
    m_description->setObjectName(QStringLiteral("description"));
    m_edit->setObjectName(QStringLiteral("editor"));
    m_unit->setObjectName(QStringLiteral("unit"));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_description, 1);
    row->addWidget(m_edit);
    row->addWidget(m_unit);
    m_edit->setFixedWidth(80);
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::editingFinished, this, &ParamEditor::confirm);
    showValue();
}

ParamEditor::~ParamEditor() {
    // The field loses its focus while it is destroyed with this editor, after the
    // editor's own part is gone: nothing of the editor may answer that.
    disconnect(m_edit, nullptr, this, nullptr);
    m_edit->removeEventFilter(this);
}

void ParamEditor::setUserDescription(const QString& text) {
    m_userDescription = text;
    showValue();
}

void ParamEditor::setUserUnit(const QString& text) {
    m_userUnit = text;
    showValue();
}

void ParamEditor::setToolTipText(const QString& text) {
    m_toolTip = text;
    setToolTip(text);
    m_edit->setToolTip(text);
}

void ParamEditor::setInitialText(const QString& text) {
    m_initialText = text;
    showValue();
}

void ParamEditor::setUnitsFontScale(int percent) {
    m_unitsFontScale = qBound(10, percent, 400);
    applyUnitsFont();
}

void ParamEditor::applyUnitsFont() {
    QFont f = font();
    if (m_unitsFontScale != 100) f.setPointSizeF(f.pointSizeF() * m_unitsFontScale / 100.0);
    m_unit->setFont(f);
}

void ParamEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The unit's font follows the editor's own.
    if (event->type() == QEvent::FontChange) applyUnitsFont();
}

int ParamEditor::EditorWidth() const {
    return m_edit->width();
}

void ParamEditor::setEditorWidth(int pixels) {
    m_edit->setFixedWidth(qMax(8, pixels));
}

void ParamEditor::setEditorEnabled(bool on) {
    m_enabled = on;
    if (!on) clearRefused(); // an entry that can no longer be put right is dropped
    m_edit->setEnabled(on);
    updateReadOnly();
}

void ParamEditor::updateReadOnly() {
    // A value the node only reports (a measurement) takes no typing.
    const netlib::ValueObj* v = m_value.data();
    m_edit->setReadOnly(!m_enabled || (v && v->IsReadOnly()));
}

void ParamEditor::setDisplayMode(int mode) {
    if (mode != ApplicationView && mode != ConfigFileView && mode != DriveView) return;
    if (mode == m_displayMode) return;
    m_displayMode = mode;
    m_edit->setModified(false); // typing meant for the other view is dropped
    clearRefused();
    showValue();
}

namespace {

/// The 32-bit register of raw value v (two's complement for a negative value).
QString registerText(double v) {
    const auto reg = static_cast<quint32>(static_cast<qint64>(std::llround(v)));
    return QStringLiteral("0x") + QStringLiteral("%1").arg(reg, 8, 16, QLatin1Char('0')).toUpper();
}

/// A drive-view entry in hexadecimal ("0x" and up to eight digits) as the raw value
/// of a register whose limits are min..max (a signed register when min < 0).
std::optional<double> registerEntry(const QString& text, double min) {
    static const QRegularExpression hex(QStringLiteral("^\\s*0[xX]([0-9A-Fa-f]{1,8})\\s*$"));
    const auto m = hex.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const quint32 reg = m.captured(1).toUInt(nullptr, 16);
    return min < 0 ? static_cast<double>(static_cast<qint32>(reg)) : static_cast<double>(reg);
}

} // namespace

void ParamEditor::setValueObjRef(netlib::ValueObj* value) {
    if (value == m_value) return;
    if (m_value) disconnect(m_value, nullptr, this, nullptr);
    m_value = value;
    if (value) {
        connect(value, &netlib::ValueObj::ContentChanged, this, &ParamEditor::valueChanged);
        connect(value, &netlib::ValueObj::ViewsRefresh, this, &ParamEditor::valueChanged);
        connect(value, &QObject::destroyed, this, &ParamEditor::showValue, Qt::QueuedConnection);
    }
    m_edit->setToolTip(m_toolTip);
    m_edit->setModified(false); // typing meant for the old value is dropped
    clearRefused();
    updateReadOnly();
    showValue();
}

void ParamEditor::RefreshValue() {
    showValue();
}

QString ParamEditor::text() const {
    return m_edit->text();
}
QString ParamEditor::unitText() const {
    return m_unit->text();
}
QString ParamEditor::descriptionText() const {
    return m_description->text();
}

QString ParamEditor::displayName() const {
    const QString shown = m_description->text().trimmed();
    if (!shown.isEmpty()) return shown;
    return m_parameter ? QStringLiteral("parameter %1").arg(m_parameter) : objectName();
}

void ParamEditor::ConfirmEntry() {
    confirm();
}

void ParamEditor::valueChanged() {
    // A procedure's step writes values and the node reports new ones inside the network's tick: the
    // field's text is the display's work, not the motors'. The showing reads the value as it is then.
    m_showAfterTick.request(this, [this] { showValue(); });
}

void ParamEditor::showValue() {
    // The user's unconfirmed typing, and a refused entry, are kept while the node's
    // value moves; Enter, leaving the field or Esc ends them.
    if (m_edit->isModified()) return;
    netlib::ValueObj* v = m_value.data();
    if (m_refused && v) return;
    // The field takes a text only when it is another: the same value shown again (the node reports
    // it anew, a procedure writes it again) lays nothing out and keeps the user's selection.
    const auto showText = [this](const QString& text) {
        if (m_edit->text() != text) m_edit->setText(text);
    };
    if (!v) {
        clearRefused();
        showText(m_initialText);
        m_unit->setText(m_userUnit);
        m_description->setText(m_userDescription);
    } else {
        try {
            if (m_displayMode == ApplicationView) {
                showText(v->DisplayValue()->Text());
                m_unit->setText(m_userUnit.isEmpty() ? v->DisplayValue()->UnitText() : m_userUnit);
            } else if (m_displayMode == ConfigFileView || v->isTextValue()) {
                showText(v->Value()->Text());
                m_unit->setText(m_displayMode == ConfigFileView ? v->Value()->UnitText() : QString());
            } else {
                showText(registerText(v->raw()));
                m_unit->clear();
            }
            m_description->setText(m_userDescription.isEmpty() ? v->Description() : m_userDescription);
        } catch (const netlib::OutsideError&) {
            showText(m_initialText);
        }
    }
    m_edit->setModified(false);
}

void ParamEditor::confirm() {
    if (!m_edit->isModified()) return;
    netlib::ValueObj* v = m_value.data();
    if (!v || !m_enabled) {
        m_edit->setModified(false);
        showValue();
        return;
    }
    netlib::NumberObj* view = m_displayMode == ApplicationView ? v->DisplayValue() : v->Value();
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    if (m_useLimits) {
        min = view->MinValue();
        max = view->MaxValue();
    }
    // The off value and whole numbers in the units the register holds; a scaled
    // display view is rounded to the register by the value itself.
    const double scale = m_displayMode == ApplicationView ? v->displayScale() : 1.0;
    EntryRules rules;
    rules.whole = v->IsInteger() && scale == 1.0;
    rules.hasOff = m_useLimits && v->hasOffValue();
    rules.off = v->offValue() * scale;
    Entry entry;
    if (const auto reg = m_displayMode == DriveView ? registerEntry(m_edit->text(), v->minValue()) : std::nullopt)
        entry = checkEntry(QString::number(*reg, 'f', 0), min, max, rules);
    else
        entry = checkEntry(m_edit->text(), min, max, rules);
    if (!entry.ok) {
        refuse(0, entry.reason);
        return;
    }
    if ((m_signLock > 0 && entry.value < 0) || (m_signLock < 0 && entry.value > 0)) {
        refuse(0, m_signLock > 0 ? QStringLiteral("The value may not be negative.")
                                  : QStringLiteral("The value may not be positive."));
        return;
    }
    m_edit->setModified(false);
    QString held;
    try {
        // The user's edit: a setting a procedure holds refuses it; the field shows the motor's
        // value again at once and the window shows why (controls::UserWrite).
        held = UserWrite::attempt(
            this,
            [&](const netlib::UserEdit& user) {
                if (entry.value != view->DblValue()) view->setDblValue(entry.value, user);
            },
            [this] {
                clearRefused();
                showValue();
            });
    } catch (const netlib::OutsideError& e) {
        refuse(e.number(), refusedReason(e.description()));
        return;
    }
    if (!held.isEmpty()) {
        emit Error(netlib::NetErrors::AccessDenied, held);
        return;
    }
    clearRefused();
    showValue();
    emit Change(m_index);
}

void ParamEditor::refuse(int code, const QString& reason) {
    // The entry stays in the field, marked, so the user sees what was not taken.
    m_edit->setModified(false);
    const bool was = m_refused;
    m_refused = true;
    m_refusedReason = reason;
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, QColor(255, 214, 214));
    pal.setColor(QPalette::Text, QColor(128, 0, 0));
    m_edit->setPalette(pal);
    m_edit->setToolTip(reason);
    emit Error(code, reason);
    if (!was) emit RefusedChanged(true);
}

void ParamEditor::clearRefused() {
    if (!m_refused) return;
    m_refused = false;
    m_refusedReason.clear();
    m_edit->setPalette(QPalette());
    m_edit->setToolTip(m_toolTip);
    emit RefusedChanged(false);
}

bool ParamEditor::dropEntry() {
    const bool pending = m_edit->isModified() || m_refused;
    m_edit->setModified(false);
    clearRefused();
    showValue();
    return pending;
}

bool ParamEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Z drops typing or a refused entry and puts the node's value back; it stops nothing
        // (Esc, which does the same here, has E-stopped every motor on its way to the field).
        if (key->matches(QKeySequence::Undo)) {
            dropEntry();
            return true;
        }
        // Typing or a refused entry is dropped and the key ends there; with nothing
        // to drop it goes on, so the window it was pressed in closes as anywhere else.
        if (key->key() == Qt::Key_Escape) return dropEntry();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace controls
