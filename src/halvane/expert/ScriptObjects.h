#pragma once
// The network library's objects as scripts see them: small QObjects whose
// Q_PROPERTY and Q_INVOKABLE members the script engine's QObject adapter reaches by
// name. Each wrapper is a child of the object it shows (one wrapper per object, so
// "Is" compares objects and a deleted node takes its wrapper along; a script that
// still holds it gets "Object no longer exists").
//
// A changing value of a node (position, velocity, status...) that a script reads is
// read from the node at that moment while the network polls in the background
// (BackgroundPoll, on by default), as a real network keeps such values current; the
// library's ticks alone would give the value of the last tick.
//
// A script's write of a node value (DblValue, SetText, setParamValue) is the user's edit:
// while a procedure holds the setting it raises run-time error kRefusedEdit with the reason
// (which names the setting and how to end the procedure), which On Error traps. A value the
// setting cannot take (out of its range, not a whole number, not a number) raises
// kInvalidValue with the motor's reason instead, so a script tells the two apart.

#include "script/Value.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>

namespace netlib {
class ISerialChannel;
class MotionObj;
class NetLib;
class NumberObj;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

/// The run-time error number of a write refused because a procedure holds the setting.
inline constexpr int kRefusedEdit = script::Err::ObjectFailed;
/// The run-time error number of a write of a value the setting cannot take ("Invalid property value").
inline constexpr int kInvalidValue = script::Err::InvalidValue;

class ScriptNumber : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "DblValue")
    Q_PROPERTY(double DblValue READ DblValue WRITE setDblValue)
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(double MaxValue READ MaxValue)
    Q_PROPERTY(double MinValue READ MinValue)
public:
    /// The wrapper of n; node is the node whose parameter n belongs to (none for a local value).
    static ScriptNumber* of(netlib::NumberObj* n, netlib::PhysDriveObj* node = nullptr);
    double DblValue() const;
    void setDblValue(double v);
    QString Text() const;
    double MaxValue() const;
    double MinValue() const;
    Q_INVOKABLE void SetText(const QString& text);

private:
    explicit ScriptNumber(netlib::NumberObj* n);
    netlib::NumberObj& obj() const;
    /// obj(), read again from its node first when the network polls in the background.
    netlib::NumberObj& current() const;
    QPointer<netlib::NumberObj> m_n;
    QPointer<netlib::PhysDriveObj> m_node;
};

class ScriptValue : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Value READ Value)
    Q_PROPERTY(QObject* DisplayValue READ DisplayValue)
    Q_PROPERTY(int Number READ Number)
    Q_PROPERTY(QString ParamName READ ParamName)
    Q_PROPERTY(QString Units READ Units)
    Q_PROPERTY(QString Description READ Description)
    Q_PROPERTY(bool IsReadOnly READ IsReadOnly)
    Q_PROPERTY(int LastErrorCode READ LastErrorCode)
    Q_PROPERTY(QString LastErrorText READ LastErrorText)
public:
    /// The wrapper of v; node is the node whose parameter v is (none for a local value).
    static ScriptValue* of(netlib::ValueObj* v, netlib::PhysDriveObj* node = nullptr);
    QObject* Value() const;
    QObject* DisplayValue() const;
    int Number() const;
    QString ParamName() const;
    QString Units() const;
    QString Description() const;
    bool IsReadOnly() const;
    int LastErrorCode() const;
    QString LastErrorText() const;
    Q_INVOKABLE void Refresh();

private:
    explicit ScriptValue(netlib::ValueObj* v);
    netlib::ValueObj& obj() const;
    QPointer<netlib::ValueObj> m_v;
    QPointer<netlib::PhysDriveObj> m_node;
};

class ScriptMotion : public QObject {
    Q_OBJECT
    Q_PROPERTY(double MoveAccel READ MoveAccel WRITE setMoveAccel)
    Q_PROPERTY(double MoveDecel READ MoveDecel WRITE setMoveDecel)
    Q_PROPERTY(double PosnMoveVel READ PosnMoveVel WRITE setPosnMoveVel)
    Q_PROPERTY(bool MoveIsDone READ MoveIsDone)
    Q_PROPERTY(bool MoveIsSettled READ MoveIsSettled)
    Q_PROPERTY(bool MotionComplete READ MotionComplete)
public:
    static ScriptMotion* of(netlib::MotionObj* m);
    double MoveAccel() const;
    void setMoveAccel(double v);
    double MoveDecel() const;
    void setMoveDecel(double v);
    double PosnMoveVel() const;
    void setPosnMoveVel(double v);
    bool MoveIsDone() const;
    bool MoveIsSettled() const;
    bool MotionComplete() const;
    /// mode 0 absolute, 1 relative (as the library's MovePosn).
    Q_INVOKABLE void MovePosn(int target, int mode);
    Q_INVOKABLE void MoveVelocity(double velocity);
    Q_INVOKABLE void NodeStop(int code);

private:
    explicit ScriptMotion(netlib::MotionObj* m);
    netlib::MotionObj& obj() const;
    QPointer<netlib::MotionObj> m_m;
};

class ScriptNode : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString TypeName READ TypeName)
    Q_PROPERTY(int NodeNumber READ NodeNumber)
    Q_PROPERTY(int NodeType READ NodeType)
    Q_PROPERTY(QString UserID READ UserID WRITE setUserID)
    Q_PROPERTY(bool EnableReq READ EnableReq WRITE setEnableReq)
    Q_PROPERTY(bool IsEnabled READ IsEnabled)
    Q_PROPERTY(bool IsReady READ IsReady)
    Q_PROPERTY(bool IsOnline READ IsOnline)
    Q_PROPERTY(bool AlertPresent READ AlertPresent)
    Q_PROPERTY(QString FirmwareVersionText READ FirmwareVersionText)
    Q_PROPERTY(QObject* Motion READ Motion)
    Q_PROPERTY(QObject* PositionParam READ PositionParam)
    Q_PROPERTY(QObject* VelocityParam READ VelocityParam)
public:
    static ScriptNode* of(netlib::PhysDriveObj* node);
    netlib::PhysDriveObj* node() const;
    QString TypeName() const;
    int NodeNumber() const;
    int NodeType() const;
    QString UserID() const;
    void setUserID(const QString& id);
    bool EnableReq() const;
    void setEnableReq(bool on);
    bool IsEnabled() const;
    bool IsReady() const;
    bool IsOnline() const;
    bool AlertPresent() const;
    QString FirmwareVersionText() const;
    QObject* Motion() const;
    QObject* PositionParam() const;
    QObject* VelocityParam() const;
    Q_INVOKABLE QObject* Param(int number) const;
    Q_INVOKABLE double ParamValue(int number) const;
    Q_INVOKABLE void setParamValue(int number, double value);
    Q_INVOKABLE void ClearNodeAlerts();
    Q_INVOKABLE void ResetNode();
    Q_INVOKABLE void AdjustPosition(double delta);
    Q_INVOKABLE void TextCommand(const QString& command, int timeoutMs, int flag, QString& reply);

private:
    explicit ScriptNode(netlib::PhysDriveObj* node);
    netlib::PhysDriveObj& obj() const;
    QPointer<netlib::PhysDriveObj> m_node;
};

/// The collection of all nodes of a network object (1-based, For Each walks it).
class ScriptNodes : public QObject {
    Q_OBJECT
    Q_CLASSINFO("DefaultMember", "Item")
    Q_CLASSINFO("Enumerate", "Items")
    Q_PROPERTY(int Count READ Count)
public:
    static ScriptNodes* of(netlib::NetLib* lib);
    int Count() const;
    Q_INVOKABLE QObject* Item(int index) const;
    Q_INVOKABLE QVariantList Items() const;

private:
    explicit ScriptNodes(netlib::NetLib* lib);
    netlib::NetLib& obj() const;
    QPointer<netlib::NetLib> m_lib;
};

/// The network object: its nodes, its logger, its modes and network commands.
class ScriptNet : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* Nodes READ Nodes)
    Q_PROPERTY(QString PortList READ PortList)
    Q_PROPERTY(bool PortsOpen READ PortsOpen)
    Q_PROPERTY(bool NetworkBusy READ NetworkBusy)
    Q_PROPERTY(bool BackgroundPoll READ BackgroundPoll WRITE setBackgroundPoll)
    Q_PROPERTY(bool TechSupport READ TechSupport)
    Q_PROPERTY(QString LibVersion READ LibVersion)
    Q_PROPERTY(QString TitleText READ TitleText)
public:
    static ScriptNet* of(netlib::NetLib* lib);
    netlib::NetLib* lib() const;
    QObject* Nodes() const;
    QString PortList() const;
    bool PortsOpen() const;
    bool NetworkBusy() const;
    bool BackgroundPoll() const;
    void setBackgroundPoll(bool on);
    bool TechSupport() const;
    QString LibVersion() const;
    QString TitleText() const;
    Q_INVOKABLE void LogLine(const QString& text);
    Q_INVOKABLE void ResetNetworks();
    Q_INVOKABLE void RestartNetworks();

private:
    explicit ScriptNet(netlib::NetLib* lib);
    netlib::NetLib& obj() const;
    QPointer<netlib::NetLib> m_lib;
};

/// A serial channel of the serial-channel library (settings only).
class ScriptSerialChannel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int BaudRate READ BaudRate WRITE setBaudRate)
    Q_PROPERTY(bool ChannelSwitch READ ChannelSwitch WRITE setChannelSwitch)
    Q_PROPERTY(int ComPortNumber READ ComPortNumber WRITE setComPortNumber)
public:
    static ScriptSerialChannel* of(netlib::ISerialChannel* c);
    int BaudRate() const;
    void setBaudRate(int v);
    bool ChannelSwitch() const;
    void setChannelSwitch(bool on);
    int ComPortNumber() const;
    void setComPortNumber(int v);

private:
    explicit ScriptSerialChannel(netlib::ISerialChannel* c);
    netlib::ISerialChannel& obj() const;
    QPointer<netlib::ISerialChannel> m_c;
};

} // namespace halvane
