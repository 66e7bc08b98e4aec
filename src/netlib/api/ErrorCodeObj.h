#pragma once
// One logged exception of a node's exception history.

#include "netlib/api/NetObject.h"

namespace netlib {

class ErrorCodeObj : public NetObject {
    Q_OBJECT
public:
    explicit ErrorCodeObj(const QString& entryText, QObject* parent = nullptr)
        : NetObject(parent), m_text(entryText) {}
    QString typeName() const override { return QStringLiteral("ErrorCodeObj"); }
    QString EntryText() const { return m_text; }

private:
    QString m_text;
};

} // namespace netlib
