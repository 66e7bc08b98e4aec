/*
 * Plays a window or panel that is driven by member name, keeping a log that tests can read back.
 * Calls made through the attach protocol, letMember, getMember and invoke are recorded first and
 * then checked for a scripted failure, so a failed call is in the log but changes no state.
 * Values, results and failures are stored under the lower-cased name. Lets made through
 * setProperty arrive by way of event() and join the same log. The call observer and the modal
 * handler are shared by all instances.
 */
#include "halvane/main/StandInWindow.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/NetObject.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

QString standInArgText(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("Empty");
    if (v.canConvert<QObject*>() && v.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* o = v.value<QObject*>();
        if (!o) return QStringLiteral("Nothing");
        if (auto* n = dynamic_cast<netlib::NetObject*>(o)) return n->typeName();
        if (auto* s = qobject_cast<StandInWindow*>(o)) return s->typeName();
        return QString::fromLatin1(o->metaObject()->className());
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

StandInWindow::StandInWindow(const QString& typeName, QWidget* parent)
    : QWidget(parent), m_typeName(typeName) {
    setObjectName(typeName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    m_text = new QLabel(frame);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    inner->addWidget(m_text);
    layout->addWidget(frame);
    refreshText();
}

StandInWindow::~StandInWindow() = default;

namespace {
StandInWindow::CallObserver& callObserver() {
    static StandInWindow::CallObserver observer;
    return observer;
}
} // namespace

void StandInWindow::setCallObserver(CallObserver observer) {
    callObserver() = std::move(observer);
}

void StandInWindow::record(Call::Kind kind, const QString& name, const QVariantList& args) {
    m_calls.append(Call{kind, name, args});
    // The observer gets a reference into m_calls, valid only until the list next changes; it
    // should copy what it wants to keep.
    if (const CallObserver& observer = callObserver()) observer(*this, m_calls.last());
}

// The error's source is type and member as called, so a scripted "ClearAlerts" on a "ScopeFormOwz"
// reports "ScopeFormOwz:ClearAlerts".
void StandInWindow::failIfScripted(const QString& name) const {
    const auto it = m_failures.constFind(key(name));
    if (it != m_failures.constEnd())
        throw netlib::OutsideError(netlib::NetErrors::NotAvailable, m_typeName + QLatin1Char(':') + name,
                                   *it);
}

void StandInWindow::refreshText() {
    if (!m_text) return;
    m_text->setText(m_attached ? m_typeName + QStringLiteral("\n(attached)") : m_typeName);
}

void StandInWindow::ReleaseControl() {
    record(Call::Release, QStringLiteral("ReleaseControl"));
    // A scripted failure leaves the window attached, with its network and node still set.
    failIfScripted(QStringLiteral("ReleaseControl"));
    m_net = nullptr;
    m_node = nullptr;
    m_attached = false;
    refreshText();
}

void StandInWindow::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                                  const QString& regName, const QString& regSect) {
    // callLog reads the node back from index 1 as void*, so position and type must stay in step
    // with it. The application object is not recorded.
    record(Call::Attach, QStringLiteral("AttachControl"),
           {QVariant::fromValue(static_cast<void*>(theNet)), QVariant::fromValue(static_cast<void*>(theNode)),
            regName, regSect});
    failIfScripted(QStringLiteral("AttachControl"));
    m_net = theNet;
    m_node = theNode;
    m_attached = true;
    refreshText();
}

// Takes only a scripted result, is not recorded and ignores scripted failures; without a result it
// gives an empty string.
QString StandInWindow::VersionStr() const {
    const auto it = m_results.constFind(key(QStringLiteral("VersionStr")));
    return it != m_results.constEnd() ? it->toString() : QString();
}

void StandInWindow::letMember(const QString& name, const QVariant& value) {
    record(Call::Let, name, {value});
    failIfScripted(name);
    m_values.insert(key(name), value);
    // Keep the QObject view in step without recording it twice.
    m_inLet = true;
    // setProperty sends its change event synchronously, and m_inLet keeps event() from recording
    // the let again. The name is used here with its case: "Visible" becomes a dynamic property,
    // while "visible" would set the widget's own.
    QObject::setProperty(name.toLatin1().constData(), value);
    m_inLet = false;
}

QVariant StandInWindow::getMember(const QString& name) {
    record(Call::Get, name);
    failIfScripted(name);
    // A scripted result outranks a let, even a later one: after scriptResult("Mode", 1) and
    // letMember("Mode", 2), a get returns 1.
    const auto r = m_results.constFind(key(name));
    if (r != m_results.constEnd()) return *r;
    return m_values.value(key(name));
}

QVariant StandInWindow::invoke(const QString& name, const QVariantList& args) {
    record(Call::Invoke, name, args);
    failIfScripted(name);
    return m_results.value(key(name));
}

void StandInWindow::scriptResult(const QString& name, const QVariant& value) {
    m_results.insert(key(name), value);
}

void StandInWindow::scriptFailure(const QString& name, const QString& description) {
    if (description.isEmpty())
        m_failures.remove(key(name));
    else
        m_failures.insert(key(name), description);
}

namespace {
StandInWindow::ModalHandler& modalHandler() {
    static StandInWindow::ModalHandler handler;
    return handler;
}
} // namespace

void StandInWindow::setModalHandler(ModalHandler handler) {
    modalHandler() = std::move(handler);
}

void StandInWindow::ShowModal() {
    // A failure scripted for "Show" throws here, so the handler does not run. The widget itself is
    // never made visible by this call.
    invoke(QStringLiteral("Show"), {1});
    // A copy: the handler may replace itself while it runs.
    const ModalHandler handler = modalHandler();
    if (handler) handler(*this);
}

void StandInWindow::raiseEvent(const QString& name, const QVariantList& args) {
    Q_EMIT eventRaised(name, args);
}

// Catches lets made directly through setProperty. Qt sends this event only for dynamic properties
// whose value changes, so setting an equal value again, or a built-in property such as "enabled",
// leaves no record. Scripted failures are not checked on this path.
bool StandInWindow::event(QEvent* e) {
    if (e->type() == QEvent::DynamicPropertyChange && !m_inLet) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        const QString n = QString::fromLatin1(name);
        const QVariant v = property(name.constData());
        record(Call::Let, n, {v});
        m_values.insert(key(n), v);
    }
    return QWidget::event(e);
}

QStringList StandInWindow::callLog() const {
    QStringList out;
    for (const Call& c : m_calls) {
        switch (c.kind) {
        case Call::Attach:
            out << QStringLiteral("AttachControl(%1)")
                       .arg(c.args.value(1).value<void*>() ? QStringLiteral("node")
                                                           : QStringLiteral("Nothing"));
            break;
        case Call::Release:
            out << c.name;
            break;
        case Call::Let:
            out << QStringLiteral("let %1=%2").arg(c.name, standInArgText(c.args.value(0)));
            break;
        case Call::Get:
            out << QStringLiteral("get %1").arg(c.name);
            break;
        case Call::Invoke: {
            QStringList a;
            for (const QVariant& v : c.args)
                a << standInArgText(v);
            // Arguments are joined without spaces: a modal show, recorded with the single argument
            // 1, reads "invoke Show(1)".
            out << QStringLiteral("invoke %1(%2)").arg(c.name, a.join(QLatin1Char(',')));
            break;
        }
        }
    }
    return out;
}

// Counts failed calls too, since they are recorded before they throw, and ignores case as the
// member lookup does.
int StandInWindow::count(const QString& name) const {
    int n = 0;
    for (const Call& c : m_calls)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}
