/*
 * Replaces the program's tool windows in tests with a labelled frame that logs what is done to it.
 * Typed members pass through letMember(), getMember() or invoke(), which record the call, throw if
 * a failure is scripted for that name, and then store or answer a value. In the other direction
 * raiseEvent() plays the window's own events to the typed listeners and as a signal.
 * registerAsStandIn() makes a window registration build these windows and listen to that signal.
 */
#include "support/StandInWindow.h"

#include "halvane/tuner/AutoTunerEvents.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSignals.h"
#include "panels/scope/ScopePanelEvents.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetObject.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

using namespace halvane;

QString standInArgText(const QVariant& v) {
    if (!v.isValid()) return QStringLiteral("Empty");
    if (v.canConvert<QObject*>() && v.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
        QObject* o = v.value<QObject*>();
        if (!o) return QStringLiteral("Nothing");
        if (auto* n = dynamic_cast<netlib::NetObject*>(o)) return n->typeName();
        if (auto* s = qobject_cast<StandInWindow*>(o)) return s->typeName();
        return QString::fromLatin1(o->metaObject()->className());
    }
    // Handled apart because QVariant would write a bool in lower case, as true or false.
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

StandInWindow::StandInWindow(const QString& typeName, QWidget* parent)
    : uitools::ToolWindow(parent), m_typeName(typeName) {
    setObjectName(typeName);
    // Owned through the Qt parent, while the options below belong to the unique_ptr.
    m_tunerSignals = new halvane::TunerSignals(this);
    m_tunerOptions = std::make_unique<halvane::TunerOptions>();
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

// Defined here, where TunerOptions is a complete type, as deleting m_tunerOptions requires.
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
    // The entry is already in the log when the observer runs, and the scripted failure is checked
    // only afterwards, so the observer also sees calls that go on to throw.
    if (const CallObserver& observer = callObserver()) observer(*this, m_calls.last());
}

// Throws the scripted error with the window type and member as its source, in the form
// type:member. Callers record first and change state afterwards, so a failed call appears in the
// log but has no other effect.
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
    // A scripted failure leaves here with the network, node and attached flag untouched, so the
    // window still counts as attached.
    failIfScripted(QStringLiteral("ReleaseControl"));
    m_net = nullptr;
    m_node = nullptr;
    m_attached = false;
    refreshText();
}

void StandInWindow::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                                  const QString& regName, const QString& regSect) {
    // The two pointers are stored as void*, which is why callLog() reads the node back as a void*
    // from argument 1. theAppObj is not recorded.
    record(Call::Attach, QStringLiteral("AttachControl"),
           {QVariant::fromValue(static_cast<void*>(theNet)), QVariant::fromValue(static_cast<void*>(theNode)),
            regName, regSect});
    failIfScripted(QStringLiteral("AttachControl"));
    m_net = theNet;
    m_node = theNode;
    m_attached = true;
    refreshText();
}

// Answers from the scripted results alone: the query is not logged, and a failure scripted for
// this name does not apply.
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
    // Setting a dynamic property sends a change event to event() before setProperty returns, so
    // the flag has to be up around this very call.
    QObject::setProperty(name.toLatin1().constData(), value);
    m_inLet = false;
}

QVariant StandInWindow::getMember(const QString& name) {
    record(Call::Get, name);
    failIfScripted(name);
    // A scripted result wins over a value set earlier. After letMember with 5 and scriptResult
    // with 7, the answer is 7; with neither, it is an invalid variant.
    const auto r = m_results.constFind(key(name));
    if (r != m_results.constEnd()) return *r;
    return m_values.value(key(name));
}

QVariant StandInWindow::invoke(const QString& name, const QVariantList& args) {
    record(Call::Invoke, name, args);
    failIfScripted(name);
    // Without a scripted result this is an invalid variant, which the typed wrappers turn into
    // false or an empty string.
    return m_results.value(key(name));
}

void StandInWindow::scriptResult(const QString& name, const QVariant& value) {
    m_results.insert(key(name), value);
}

// An empty description withdraws the failure scripted for that name, so later calls succeed again.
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

// Opens no event loop: the handler plays the user's part while the window would be open, and the
// call returns when it does. Without a handler it returns at once.
void StandInWindow::ShowModal() {
    invoke(QStringLiteral("Show"), {1});
    // A copy: the handler may replace itself while it runs.
    const ModalHandler handler = modalHandler();
    if (handler) handler(*this);
}

void StandInWindow::raiseEvent(const QString& name, const QVariantList& args) {
    auto is = [&name](const char* event) {
        return name.compare(QLatin1String(event), Qt::CaseInsensitive) == 0;
    };
    // A missing first argument becomes an invalid variant, so ScopeHeightChanged raised without
    // arguments reports 0.
    const QVariant a0 = args.value(0);
    // At most one typed listener call is made. A branch whose listener is not set is passed over,
    // so the event then goes out through the signal alone.
    if (m_scopeEvents.height && is("ScopeHeightChanged"))
        m_scopeEvents.height->ScopeHeightChanged(a0.toInt());
    else if (m_scopeEvents.legends && is("ShowLegend"))
        m_scopeEvents.legends->ShowLegend();
    else if (m_scopeEvents.legends && is("ShowStatusLegend"))
        m_scopeEvents.legends->ShowStatusLegend();
    else if (m_scopeEvents.legends && is("UpdateTransientException"))
        m_scopeEvents.legends->UpdateTransientException(a0.toString());
    else if (m_tunerEvents && is("WizardExit"))
        m_tunerEvents->WizardExit(a0.toInt());
    else if (m_tunerEvents && is("ExportXML"))
        m_tunerEvents->ExportXML();
    // Sent for every name, known or not, and after the typed listener has returned. Connections
    // made by registerAsStandIn() depend on it.
    Q_EMIT eventRaised(name, args);
}

// ---- typed members, each recorded under its member name ----------------------

namespace {
// Stores the pointer as a plain QObject*, the form standInArgText() recognises, so null is logged
// as Nothing.
QVariant obj(QObject* o) {
    return QVariant::fromValue(o);
}
} // namespace

// The typed setters store through letMember(), so getMember() reads the value back under the same
// name, and a failure scripted for that name is thrown out of the setter.
void StandInWindow::setCaller(std::int32_t caller) {
    letMember(QStringLiteral("Caller"), caller);
}
void StandInWindow::setShortForm(bool shortForm) {
    letMember(QStringLiteral("ShortForm"), shortForm);
}
void StandInWindow::MyApp(netlib::NetLib* net, netlib::PhysDriveObj* node) {
    invoke(QStringLiteral("MyApp"), {obj(net), obj(node)});
}
void StandInWindow::setIsForVyq(bool on) {
    letMember(QStringLiteral("IsForVyq"), on);
}
void StandInWindow::UpdateTransientExceptions(const QString& newMsg) {
    invoke(QStringLiteral("UpdateTransientExceptions"), {newMsg});
}
void StandInWindow::setShowSteps(bool on) {
    letMember(QStringLiteral("ShowSteps"), on);
}
void StandInWindow::NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net, halvane::AutoTuner* tuner) {
    // AutoTuner is cast across to the QObject side of the object that implements it. A null tuner,
    // or one that is no QObject, is logged as Nothing. The overload with two arguments records
    // under the same name, so count() adds both together.
    invoke(QStringLiteral("NetRefs"), {obj(node), obj(net), obj(dynamic_cast<QObject*>(tuner))});
}
void StandInWindow::HookupRefs(netlib::NetLib* net, QObject* extra) {
    invoke(QStringLiteral("HookupRefs"), {obj(net), obj(extra)});
}
void StandInWindow::setNetworkRef(netlib::NetLib* net) {
    letMember(QStringLiteral("NetworkRef"), obj(net));
}
void StandInWindow::setAutoTuneRef(halvane::AutoTuner* tuner) {
    letMember(QStringLiteral("AutoTuneRef"), obj(dynamic_cast<QObject*>(tuner)));
}
void StandInWindow::CloseWizard() {
    invoke(QStringLiteral("CloseWizard"));
}
void StandInWindow::AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app,
                                QObject* extra) {
    // Recorded under this longer name, which scripts and counts must use too. The node reference
    // is left unchanged, and the attached state of AttachControl() is not touched.
    invoke(QStringLiteral("UIsubForm_AttachFrame"), {obj(net), obj(node), obj(app), obj(extra)});
}
void StandInWindow::ReleaseFrame() {
    invoke(QStringLiteral("ReleaseFrame"));
}
int StandInWindow::ExitType() const {
    // Reading counts as a recorded call and so changes the log, hence the cast in this const
    // member. With nothing scripted or set the answer is 0.
    return const_cast<StandInWindow*>(this)->getMember(QStringLiteral("ExitType")).toInt();
}
void StandInWindow::setInitializing(bool on) {
    letMember(QStringLiteral("Initializing"), on);
}
void StandInWindow::setFoundExar(bool on) {
    letMember(QStringLiteral("FoundExar"), on);
}
void StandInWindow::UpdateDriveStateEarly() {
    invoke(QStringLiteral("UpdateDriveStateEarly"));
}
void StandInWindow::setFrameText(const QString& text) {
    letMember(QStringLiteral("FrameText"), text);
}
void StandInWindow::setMoveProblem(const QString& text) {
    letMember(QStringLiteral("MoveProblem"), text);
}
void StandInWindow::ClearAlerts() {
    invoke(QStringLiteral("ClearAlerts"));
}
// Logs and stores the value as Enabled; setEnabled of the widget is not called.
void StandInWindow::setPanelEnabled(bool on) {
    letMember(QStringLiteral("Enabled"), on);
}
void StandInWindow::NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) {
    invoke(QStringLiteral("NetRefs"), {obj(node), obj(net)});
}
void StandInWindow::ClearRefs() {
    invoke(QStringLiteral("ClearRefs"));
}
void StandInWindow::SaveTuning() {
    invoke(QStringLiteral("SaveTuning"));
}
void StandInWindow::StartTuning() {
    invoke(QStringLiteral("StartTuning"));
}
void StandInWindow::PauseTuning() {
    invoke(QStringLiteral("PauseTuning"));
}
void StandInWindow::StopTuning() {
    invoke(QStringLiteral("StopTuning"));
}
void StandInWindow::CancelTuning() {
    invoke(QStringLiteral("CancelTuning"));
}
bool StandInWindow::ClearAlert() {
    // Answers false unless a result is scripted.
    return invoke(QStringLiteral("ClearAlert")).toBool();
}
void StandInWindow::TuneTrq() {
    invoke(QStringLiteral("TuneTrq"));
}
void StandInWindow::FindSpecMove() {
    invoke(QStringLiteral("FindSpecMove"));
}
void StandInWindow::CapturePosnStimTracking() {
    invoke(QStringLiteral("CapturePosnStimTracking"));
}
void StandInWindow::CaptureProfiledTracking() {
    invoke(QStringLiteral("CaptureProfiledTracking"));
}
void StandInWindow::SetInitGains() {
    invoke(QStringLiteral("SetInitGains"));
}
void StandInWindow::AdjustTrqGains(int delta) {
    invoke(QStringLiteral("AdjustTrqGains"), {delta});
}
void StandInWindow::DebugPrint(const QString& dbgMsg) {
    invoke(QStringLiteral("DebugPrint"), {dbgMsg});
}
void StandInWindow::RollLogFiles() {
    invoke(QStringLiteral("RollLogFiles"));
}
void StandInWindow::PrintWaitConditions() {
    invoke(QStringLiteral("PrintWaitConditions"));
}
void StandInWindow::SaveTuningToXMLFile() {
    invoke(QStringLiteral("SaveTuningToXMLFile"));
}
void StandInWindow::FireWizardExit(int exitCode) {
    invoke(QStringLiteral("FireWizardExit"), {exitCode});
    // Reaches the typed listener directly, without raiseEvent(), so eventRaised is not emitted. A
    // failure scripted for FireWizardExit throws before the listener is told.
    if (m_tunerEvents) m_tunerEvents->WizardExit(exitCode);
}
void StandInWindow::PerformResonMove() {
    invoke(QStringLiteral("PerformResonMove"));
}
void StandInWindow::TestFFT() {
    invoke(QStringLiteral("TestFFT"));
}
QString StandInWindow::LoadMotorProc(const QString& path, const QString& text) {
    const QVariant r = invoke(QStringLiteral("LoadMotorProc"), {path, text});
    // Without a scripted result the text comes back unchanged, as if the procedure had nothing to
    // alter.
    return r.isValid() ? r.toString() : text;
}
bool StandInWindow::mnuFileOpen_Click() {
    return invoke(QStringLiteral("mnuFileOpen_Click")).toBool();
}
void StandInWindow::mnuFileSave_Click() {
    invoke(QStringLiteral("mnuFileSave_Click"));
}
void StandInWindow::driveClearMotorFileItem_Click() {
    invoke(QStringLiteral("driveClearMotorFileItem_Click"));
}
void StandInWindow::mnuFileMRU_Click(int index) {
    invoke(QStringLiteral("mnuFileMRU_Click"), {index});
}
void StandInWindow::mnuFileExportXMLitem_Click() {
    invoke(QStringLiteral("mnuFileExportXMLitem_Click"));
}
void StandInWindow::RebuildMruMenu() {
    invoke(QStringLiteral("RebuildMruMenu"));
}
void StandInWindow::ShowConfigReport() {
    invoke(QStringLiteral("ShowConfigReport"));
}
QString StandInWindow::GetInstallerVersion() {
    return invoke(QStringLiteral("GetInstallerVersion")).toString();
}

// Catches properties set from outside with setProperty and logs them like letMember(), so both
// routes look the same to a test. Scripted failures are not consulted on this route.
bool StandInWindow::event(QEvent* e) {
    if (e->type() == QEvent::DynamicPropertyChange && !m_inLet) {
        const QByteArray name = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        const QString n = QString::fromLatin1(name);
        // The event carries only the property's name, so the new value is read back from the
        // object. A removed property reads as invalid and is logged as Empty.
        const QVariant v = property(name.constData());
        record(Call::Let, n, {v});
        m_values.insert(key(n), v);
    }
    return QWidget::event(e);
}

// Writes one line of text for each call, in order. Setting ShortForm to true gives "let
// ShortForm=True", StartTuning gives "invoke StartTuning()", and NetRefs with two null pointers
// gives "invoke NetRefs(Nothing,Nothing)".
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
            out << QStringLiteral("invoke %1(%2)").arg(c.name, a.join(QLatin1Char(',')));
            break;
        }
        }
    }
    return out;
}

// Counts by name whatever the kind of call, ignoring case: one letMember and one getMember of
// Caller make 2.
int StandInWindow::count(const QString& name) const {
    int n = 0;
    for (const Call& c : m_calls)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) ++n;
    return n;
}

void registerAsStandIn(halvane::WindowRegistration& registration, bool exists) {
    // With exists false the factory stays empty, so the registration describes a window that
    // cannot be created.
    registration.factory = nullptr;
    if (exists)
        registration.factory = [type = registration.type] {
            // The type was copied into the factory, so it can run after the registration is gone.
            // The window has no parent, and whoever calls the factory takes it over.
            auto* s = new StandInWindow(type);
            s->setWindowTitle(type);
            s->resize(360, 200);
            return s;
        };
    for (halvane::WindowEvent& e : registration.events)
        e.connect = [name = e.name](uitools::ToolWindow& w, QObject& receiver, std::function<void()> fire) {
            // The receiver is the connection's context, so fire is no longer called once the
            // receiver is destroyed.
            QObject::connect(&dynamic_cast<StandInWindow&>(w), &StandInWindow::eventRaised, &receiver,
                             [name, fire](const QString& raised, const QVariantList&) {
                                 // The one signal carries all events, so each connection picks out
                                 // its own by name, ignoring case, and drops the arguments.
                                 if (raised.compare(name, Qt::CaseInsensitive) == 0) fire();
                             });
        };
}
