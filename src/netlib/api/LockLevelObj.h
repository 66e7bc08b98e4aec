#pragma once
// An access level: the level a parameter needs to be written, or the level a
// node or network presently has. Changed() is raised on a real change only.

#include "netlib/api/NetObject.h"

namespace netlib {

class LockLevelObj : public NetObject {
    Q_OBJECT
public:
    explicit LockLevelObj(int level = 0, QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("LockLevelObj"); }

    int Level() const { return m_level; }
    void setLevel(int level);

signals:
    void Changed();

private:
    int m_level;
};

} // namespace netlib
