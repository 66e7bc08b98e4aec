/*
 * Lets scripts reach the network library through thin QObject wrappers that forward to the wrapped
 * object and throw a script error once it is gone. Wrappers come from the static of() calls, which
 * find or create one as a child of the library object, and node wrappers hand their node down to
 * the values and numbers they return. That node lets a read of a number or a parameter value
 * refresh a volatile value before returning it. Writes that may meet a held setting go through
 * userWrite, which turns the library's exceptions into script errors with their own numbers.
 */
#include "halvane/expert/ScriptObjects.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/ISerialChannel.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "script/Value.h"

namespace halvane {

namespace {

// A QPointer turns null when its QObject is destroyed, so this check on each access is what turns
// a late call from a script into a trappable error instead of a use of a dangling pointer.
template <class T> T& alive(const QPointer<T>& p) {
    if (!p)
        throw script::ScriptError(script::Err::ObjectNotSet, QStringLiteral("Object no longer exists"));
    return *p;
}

/// A script's write of a node value or of the move settings: the user's write (the user ran the script), so a
/// setting a procedure holds refuses it. write passes the mark it is given to its write call. The refusal is a
/// runtime error the script can trap (On Error), its text the reason that names the setting; nothing was written.
/// A value the setting cannot take is an error of its own number.
template <class F> void userWrite(F&& write) {
    try {
        // The mark is a local that lives until the write call returns or throws, so write must use
        // it at once and not keep a reference to it.
        const netlib::UserEdit user;
        write(user);
    } catch (const netlib::EditGuard::Refused& refused) {
        throw script::ScriptError(kRefusedEdit, refused.description());
    } catch (const netlib::OutsideError& e) {
        // Only these two numbers mean that the value itself was bad. Any other library error, such
        // as a failed transfer, leaves with its own number and text, so a script does not mistake
        // it for a wrong value.
        if (e.number() == netlib::NetErrors::ValueOutOfRange || e.number() == netlib::NetErrors::InvalidArgument)
            throw script::ScriptError(kInvalidValue, e.description());
        throw;
    }
}

/// Reads v again from node when v changes by itself and the network polls in the background.
void poll(netlib::ValueObj* v, netlib::PhysDriveObj* node) {
    // A wrapper made without a node, or whose node has been deleted, passes null here, and the
    // read then returns what the library already holds. Constant values stop here too, which
    // spares a node access on each read.
    if (!v || !node || !v->isNodeValue() || !v->IsVolatile())
        return;
    // A node may have no adapter, and an adapter no library object; both count as not polling in
    // the background, so nothing is refreshed.
    netlib::NetAdapter* adapter = node->Adapter();
    if (adapter && adapter->lib() && adapter->lib()->BackgroundPoll())
        v->Refresh();
}

} // namespace

// Defines the constructor and obj() for one wrapper class. Passing o to QObject makes the library
// object the parent and owner, while the QPointer member tracks its life; obj() is the checked way
// to it.
#define HALVANE_SCRIPT_WRAPPER(W, T, member)                                                             \
    W::W(T* o) : QObject(o), member(o) {}                                                               \
    T& W::obj() const { return alive(member); }

// ScriptNodes and ScriptNet both wrap a NetLib. They stay apart because wrapperOf searches by
// wrapper type, so one NetLib can carry one child of each.
HALVANE_SCRIPT_WRAPPER(ScriptNumber, netlib::NumberObj, m_n)
HALVANE_SCRIPT_WRAPPER(ScriptValue, netlib::ValueObj, m_v)
HALVANE_SCRIPT_WRAPPER(ScriptMotion, netlib::MotionObj, m_m)
HALVANE_SCRIPT_WRAPPER(ScriptNode, netlib::PhysDriveObj, m_node)
HALVANE_SCRIPT_WRAPPER(ScriptNodes, netlib::NetLib, m_lib)
HALVANE_SCRIPT_WRAPPER(ScriptNet, netlib::NetLib, m_lib)
HALVANE_SCRIPT_WRAPPER(ScriptSerialChannel, netlib::ISerialChannel, m_c)
#undef HALVANE_SCRIPT_WRAPPER

/// The one wrapper of type W of object o: its child, made on first use.
template <class W, class T, class Make> static W* wrapperOf(T* o, Make make) {
    // Null in gives null out, so a getter whose library call returns no object hands the script a
    // null object rather than a wrapper around nothing.
    if (!o)
        return nullptr;
    // The search must stay with direct children: a recursive one could return the wrapper of some
    // object nested below o.
    if (W* w = o->template findChild<W*>(QString(), Qt::FindDirectChildrenOnly))
        return w;
    // Nobody needs to delete the result, because its constructor has made o the parent.
    return make(o);
}

ScriptNumber* ScriptNumber::of(netlib::NumberObj* n, netlib::PhysDriveObj* node) {
    ScriptNumber* w = wrapperOf<ScriptNumber>(n, [](auto* o) { return new ScriptNumber(o); });
    // The wrapper is shared by all callers, so a call without a node must not erase the one an
    // earlier call supplied; otherwise later reads would silently stop refreshing.
    if (w && node)
        w->m_node = node;
    return w;
}
ScriptValue* ScriptValue::of(netlib::ValueObj* v, netlib::PhysDriveObj* node) {
    ScriptValue* w = wrapperOf<ScriptValue>(v, [](auto* o) { return new ScriptValue(o); });
    if (w && node)
        w->m_node = node;
    return w;
}
ScriptMotion* ScriptMotion::of(netlib::MotionObj* m) {
    return wrapperOf<ScriptMotion>(m, [](auto* o) { return new ScriptMotion(o); });
}
ScriptNode* ScriptNode::of(netlib::PhysDriveObj* node) {
    return wrapperOf<ScriptNode>(node, [](auto* o) { return new ScriptNode(o); });
}
ScriptNodes* ScriptNodes::of(netlib::NetLib* lib) {
    return wrapperOf<ScriptNodes>(lib, [](auto* o) { return new ScriptNodes(o); });
}
ScriptNet* ScriptNet::of(netlib::NetLib* lib) {
    return wrapperOf<ScriptNet>(lib, [](auto* o) { return new ScriptNet(o); });
}
ScriptSerialChannel* ScriptSerialChannel::of(netlib::ISerialChannel* c) {
    return wrapperOf<ScriptSerialChannel>(c, [](auto* o) { return new ScriptSerialChannel(o); });
}

// ---- numbers and values ----
netlib::NumberObj& ScriptNumber::current() const {
    // The liveness check comes first, since the next line already uses the number to find the
    // value that owns it. The refresh is done on that owner, and n is then read by the caller.
    netlib::NumberObj& n = obj();
    poll(n.owner(), m_node);
    return n;
}
double ScriptNumber::DblValue() const { return current().DblValue(); }
void ScriptNumber::setDblValue(double v) {
    // Writes use obj() rather than current(), as reading the old value from the node first would
    // serve no purpose.
    userWrite([&](const netlib::UserEdit& user) { obj().setDblValue(v, user); });
}
QString ScriptNumber::Text() const { return current().Text(); }
double ScriptNumber::MaxValue() const { return obj().MaxValue(); }
double ScriptNumber::MinValue() const { return obj().MinValue(); }
void ScriptNumber::SetText(const QString& text) {
    userWrite([&](const netlib::UserEdit& user) { obj().SetText(text, user); });
}

// Passing m_node on is what lets the number refresh itself: Param(5).Value.DblValue goes from
// ScriptNode to ScriptValue to ScriptNumber, and only the last one polls.
QObject* ScriptValue::Value() const { return ScriptNumber::of(obj().Value(), m_node); }
QObject* ScriptValue::DisplayValue() const { return ScriptNumber::of(obj().DisplayValue(), m_node); }
int ScriptValue::Number() const { return obj().Number(); }
QString ScriptValue::ParamName() const { return obj().ParamName(); }
QString ScriptValue::Units() const { return obj().Units(); }
QString ScriptValue::Description() const { return obj().Description(); }
bool ScriptValue::IsReadOnly() const { return obj().IsReadOnly(); }
int ScriptValue::LastErrorCode() const { return obj().LastErrorCode(); }
QString ScriptValue::LastErrorText() const { return obj().LastErrorText(); }
// An explicit refresh skips the tests in poll(), so it also works with background polling off and
// for values that are not volatile.
void ScriptValue::Refresh() { obj().Refresh(); }

// ---- motion ----
double ScriptMotion::MoveAccel() const { return obj().MoveAccel(); }
void ScriptMotion::setMoveAccel(double v) {
    userWrite([&](const netlib::UserEdit& user) { obj().setMoveAccel(v, user); });
}
double ScriptMotion::MoveDecel() const { return obj().MoveDecel(); }
void ScriptMotion::setMoveDecel(double v) {
    // No procedure holds the deceleration: the program's write.
    obj().setMoveDecel(v);
}
double ScriptMotion::PosnMoveVel() const { return obj().PosnMoveVel(); }
void ScriptMotion::setPosnMoveVel(double v) {
    userWrite([&](const netlib::UserEdit& user) { obj().setPosnMoveVel(v, user); });
}
bool ScriptMotion::MoveIsDone() const { return obj().MoveIsDone(); }
bool ScriptMotion::MoveIsSettled() const { return obj().MoveIsSettled(); }
bool ScriptMotion::MotionComplete() const { return obj().MotionComplete(); }
// Move commands are not setting writes and do not pass through userWrite, so an exception from the
// library leaves here untranslated.
void ScriptMotion::MovePosn(int target, int mode) { obj().MovePosn(target, mode); }
void ScriptMotion::MoveVelocity(double velocity) { obj().MoveVelocity(velocity); }
void ScriptMotion::NodeStop(int code) { obj().NodeStop(code); }

// ---- nodes ----
QString ScriptNode::TypeName() const { return obj().typeName(); }
int ScriptNode::NodeNumber() const { return obj().NodeNumber(); }
int ScriptNode::NodeType() const { return obj().NodeType(); }
QString ScriptNode::UserID() const { return obj().UserID(); }
void ScriptNode::setUserID(const QString& id) { obj().setUserID(id); }
bool ScriptNode::EnableReq() const { return obj().EnableReq(); }
void ScriptNode::setEnableReq(bool on) { obj().setEnableReq(on); }
bool ScriptNode::IsEnabled() const { return obj().IsEnabled(); }
bool ScriptNode::IsReady() const { return obj().IsReady(); }
bool ScriptNode::IsOnline() const { return obj().IsOnline(); }
bool ScriptNode::AlertPresent() const { return obj().AlertPresent(); }
QString ScriptNode::FirmwareVersionText() const { return obj().FirmwareVersionText(); }
QObject* ScriptNode::Motion() const { return ScriptMotion::of(obj().Motion()); }
QObject* ScriptNode::PositionParam() const { return ScriptValue::of(obj().PositionParam(), m_node); }
QObject* ScriptNode::VelocityParam() const { return ScriptValue::of(obj().VelocityParam(), m_node); }
QObject* ScriptNode::Param(int number) const { return ScriptValue::of(obj().Param(number), m_node); }
double ScriptNode::ParamValue(int number) const {
    netlib::PhysDriveObj& node = obj();
    // Param() is asked only for a number the node has. For an unknown one the refresh is skipped
    // and ParamValue() below decides the outcome.
    if (node.ParamExists(number))
        poll(node.Param(number), m_node);
    return node.ParamValue(number);
}
void ScriptNode::setParamValue(int number, double value) {
    userWrite([&](const netlib::UserEdit& user) { obj().setParamValue(number, value, user); });
}
void ScriptNode::ClearNodeAlerts() { obj().ClearNodeAlerts(); }
void ScriptNode::ResetNode() { obj().ResetNode(); }
void ScriptNode::AdjustPosition(double delta) { obj().AdjustPosition(delta); }
// A raw command text cannot be read as a setting: it is no user edit the journals could check.
void ScriptNode::TextCommand(const QString& command, int timeoutMs, int flag, QString& reply) {
    obj().TextCommand(command, timeoutMs, flag, reply);
}

int ScriptNodes::Count() const { return obj().Nodes().Count(); }
QObject* ScriptNodes::Item(int index) const { return ScriptNode::of(obj().Nodes().Item(index)); }
QVariantList ScriptNodes::Items() const {
    // The list is filled once, so a For Each over it walks the nodes present at its start and does
    // not see ones added during the loop.
    QVariantList out;
    for (netlib::PhysDriveObj* n : obj().Nodes())
        out.append(QVariant::fromValue(static_cast<QObject*>(ScriptNode::of(n))));
    return out;
}

// ---- the network object ----
QObject* ScriptNet::Nodes() const { return ScriptNodes::of(&obj()); }
QString ScriptNet::PortList() const { return obj().PortList(); }
bool ScriptNet::PortsOpen() const { return obj().PortsOpen(); }
bool ScriptNet::NetworkBusy() const { return obj().NetworkBusy(); }
bool ScriptNet::BackgroundPoll() const { return obj().BackgroundPoll(); }
// This is the flag poll() tests: once a script sets it to False, its reads of volatile values
// return what the library last stored.
void ScriptNet::setBackgroundPoll(bool on) { obj().setBackgroundPoll(on); }
bool ScriptNet::TechSupport() const { return obj().TechSupport(); }
QString ScriptNet::LibVersion() const { return obj().LibVersion(); }
QString ScriptNet::TitleText() const { return obj().TitleText(); }
void ScriptNet::LogLine(const QString& text) { obj().Logger()->LogLine(text); }
void ScriptNet::ResetNetworks() { obj().ResetNetworks(); }
void ScriptNet::RestartNetworks() { obj().RestartNetworks(); }

int ScriptSerialChannel::BaudRate() const { return obj().BaudRate(); }
void ScriptSerialChannel::setBaudRate(int v) { obj().setBaudRate(v); }
bool ScriptSerialChannel::ChannelSwitch() const { return obj().ChannelSwitch(); }
void ScriptSerialChannel::setChannelSwitch(bool on) { obj().setChannelSwitch(on); }
int ScriptSerialChannel::ComPortNumber() const { return obj().ComPortNumber(); }
void ScriptSerialChannel::setComPortNumber(int v) { obj().setComPortNumber(v); }

} // namespace halvane

namespace halvane {
// Unlike obj(), this returns null instead of throwing when the node is gone, so callers must check
// the result.
netlib::PhysDriveObj* ScriptNode::node() const { return m_node; }
// Null after the network object is destroyed, as with ScriptNode::node().
netlib::NetLib* ScriptNet::lib() const { return m_lib; }
} // namespace halvane
