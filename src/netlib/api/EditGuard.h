#pragma once
// A user's edit of a node parameter (an editor of a window, a setup dialog's OK) runs inside
// an EditGuard::UserEdit scope. The program may refuse such a write (a procedure holds the
// setting and its end would write its own value over the user's): ValueObj asks refusal()
// before every write of a node value, and a refused write raises Refused (AccessDenied with the
// reason), which the windows show. The node's settings that are no parameter (the motion
// interface's move settings, the stimulus generator's type and values) ask check() before a write
// that changes them, under the same rule. Writes outside a user edit (a procedure's own, the
// motor's) are never refused here.

#include "netlib/api/OutsideError.h"

#include <QtCore/QString>
#include <functional>

namespace netlib {

class NetObject;
class ValueObj;

class EditGuard {
public:
    /// A user's edit is under way for the object's lifetime (scopes nest).
    class UserEdit {
    public:
        UserEdit();
        ~UserEdit();
        UserEdit(const UserEdit&) = delete;
        UserEdit& operator=(const UserEdit&) = delete;
    };

    /// Why the same user edit would be refused now: the reason as it stands now (a procedure that
    /// has ended leaves a value waiting to go back), empty once the edit would be made.
    using Recheck = std::function<QString()>;

    /// What a refused user edit raises: AccessDenied, the reason as its description. A window
    /// tells it from the motor's own refusals (which keep a typed entry in view) by its type.
    class Refused : public OutsideError {
    public:
        Refused(QString source, QString why, Recheck recheck = {});
        /// Asks again whether the edit would be refused (empty function: not known).
        const Recheck& recheck() const { return m_recheck; }

    private:
        Recheck m_recheck;
    };

    /// Why a write of p to newValue (raw units) may not be made; empty when it may.
    using Refusal = std::function<QString(const ValueObj& p, double newValue)>;
    /// Installs the check of user edits (an empty function removes it).
    static void setRefusal(Refusal refusal);
    /// Why a user's edit of p to newValue is refused: empty when no user edit is under way, when no
    /// check is installed, or when the check lets it through.
    static QString refusal(const ValueObj& p, double newValue);

    /// A setting of a node that is no parameter, as the journal of a procedure holds it.
    enum class NodeSetting {
        MoveSettings, ///< the motion interface's move acceleration, velocity and third setting
        Generator,    ///< the stimulus generator's type and values
    };
    /// Why a write of setting of owner (the node's MotionObj or StimGenObj) may not be made; empty when it may.
    using NodeRefusal = std::function<QString(const NetObject& owner, NodeSetting setting)>;
    /// Installs the check of user edits of the node's other settings (an empty function removes it).
    static void setNodeRefusal(NodeRefusal refusal);
    /// Raises Refused (source names the write) when a user's edit of setting of owner is refused.
    static void check(const NetObject& owner, NodeSetting setting, const QString& source);

    /// Asks again, whenever called, why a user's edit of p to newValue is refused (empty once it
    /// would be made, or p is gone): a window keeps the reason in view only while it holds.
    static Recheck recheck(const ValueObj& p, double newValue);
};

} // namespace netlib
