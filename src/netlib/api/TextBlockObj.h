#pragma once
// A block of fixed-pitch text a node reports about itself; Reload reads it
// again from the node.

#include "netlib/api/NetObject.h"

#include <functional>

namespace netlib {

class TextBlockObj : public NetObject {
    Q_OBJECT
public:
    /// reader gives the node's current text (it may raise like any node read).
    explicit TextBlockObj(std::function<QString()> reader, QObject* parent = nullptr)
        : NetObject(parent), m_reader(std::move(reader)) {}
    QString typeName() const override { return QStringLiteral("TextBlockObj"); }
    void Reload() { m_text = m_reader ? m_reader() : QString(); }
    QString BlockText() const { return m_text; }

private:
    std::function<QString()> m_reader;
    QString m_text;
};

} // namespace netlib
