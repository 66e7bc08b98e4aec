#pragma once
// Every write of a node's settings, and what the program refuses of them.
//
// Every write of a node's parameter passes one check, whoever makes it (netlib::vetNodeWrite: a
// ValueObj's write in any of its forms, a motor file's or the factory defaults' load, a text
// command, a script's statement, a window's edit), and so does every change of a node's setting
// that is no parameter (MotionObj's move settings, StimGenObj's type and values). A setting a
// procedure holds is refused to every writer but that procedure, whose writes are made while a
// netlib::ProcedureWrites of its owner lasts (ProcedureWrites.h). A UserEdit passed to a write
// call marks it as the user's; the check is the same with or without it.
//
// What may not be made is the program's rule, not the library's: the program's composition root
// gives the network library object an EditGuard::Policy (NetLib::setEditPolicy), and every write
// of a node's setting asks the policy of the network the node is on. A refused write writes
// nothing and raises Refused (AccessDenied with the reason), which the windows show.
//
// The node's settings that are no parameter (the motion interface's move settings, the stimulus
// generator's type and values) are asked as a NodeSetting of the object that owns them.

#include "netlib/api/OutsideError.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <vector>

namespace netlib {

class NetAdapter;
class NetLib;
class NetObject;
class ValueObj;

/// The mark of the user's write: made for one write call (or the few calls of one user's action)
/// and passed to it. It carries nothing; a write without it is the program's own.
class UserEdit {
public:
    UserEdit() = default;
    UserEdit(const UserEdit&) = delete;
    UserEdit& operator=(const UserEdit&) = delete;
};

class EditGuard {
public:
    /// A setting of a node that is no parameter, as the journal of a procedure holds it.
    enum class NodeSetting {
        MoveSettings, ///< the motion interface's move acceleration, velocity and third setting
        Generator,    ///< the stimulus generator's type and values
    };

    /// What the program refuses of a write (another procedure than the writer holds the setting,
    /// and its end would write its value over the writer's): the reason, empty when it may be made.
    class Policy {
    public:
        Policy() = default;
        Policy(const Policy&) = delete;
        Policy& operator=(const Policy&) = delete;
        /// The network library objects it was given to let go of it.
        virtual ~Policy();
        /// Why a write of node parameter p to newValue (raw units) may not be made now.
        virtual QString refusal(const ValueObj& p, double newValue) const = 0;
        /// Why a write that changes setting of owner (a node's MotionObj or StimGenObj) may not
        /// be made now (ProcedureWrites::current() names the writer).
        virtual QString refusal(const NetObject& owner, NodeSetting setting) const = 0;

    private:
        friend class NetLib;
        mutable std::vector<QPointer<QObject>> m_guarded; ///< the NetLib objects that hold it
    };

    /// Why the same user's write would be refused: the reason as it stands now (a procedure that
    /// has ended leaves a value waiting to go back), empty once it would be made.
    using Recheck = std::function<QString()>;

    /// What a refused user's write raises: AccessDenied, the reason as its description. A window
    /// tells it from the motor's own refusals (which keep a typed entry in view) by its type.
    class Refused : public OutsideError {
    public:
        Refused(QString source, QString why, Recheck recheck = {});
        /// Asks again whether the write would be refused (empty function: not known).
        const Recheck& recheck() const { return m_recheck; }

    private:
        Recheck m_recheck;
    };

    /// Why a user's write of node parameter p to newValue would be refused now, as the policy of
    /// p's network answers; empty for a local value, a network without a policy, or a write it lets
    /// through. A window asks it before it writes (a setup dialog's OK, a recall of gains).
    static QString refusal(const ValueObj& p, double newValue);
    /// Why a user's write that changes setting of owner (a node's MotionObj or StimGenObj) would be
    /// refused now, as the policy of its node's network answers.
    static QString refusal(const NetObject& owner, NodeSetting setting);

    /// Raises Refused (source names the write) when refusal(p, newValue) is not empty.
    static void check(const ValueObj& p, double newValue, const QString& source);
    /// Raises Refused (source names the write) when refusal(owner, setting) is not empty.
    static void check(const NetObject& owner, NodeSetting setting, const QString& source);

    /// Asks again, whenever called, why a user's write of p to newValue is refused (empty once it
    /// would be made, or p is gone): a window keeps the reason in view only while it holds.
    static Recheck recheck(const ValueObj& p, double newValue);
    /// The same for setting of owner.
    static Recheck recheck(const NetObject& owner, NodeSetting setting);

    /// The policy of network (null without a network, its library object, or a policy).
    static const Policy* policyOf(const NetAdapter* network);
};

} // namespace netlib
