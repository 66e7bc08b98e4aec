#pragma once
// How a node's ready and mode lines are set up: the register that holds it and
// its texts. Filled by the node's backend.

#include "netlib/api/NetObject.h"

#include <QtCore/QMap>

namespace netlib {

class ValueObj;

class LineSetupObj : public NetObject {
    Q_OBJECT
public:
    using NetObject::NetObject;
    QString typeName() const override { return QStringLiteral("LineSetupObj"); }

    ValueObj* LineParam() const { return m_lineParam; }
    QString ReadyLineFormatText() const { return m_readyFormat; }
    int ModeLineCode() const { return m_modeLineCode; }
    /// The text of a mode-line action code ("Action <code>" for an unknown one).
    QString ModeLineText(int code) const {
        return m_modeTexts.value(code, QStringLiteral("Action %1").arg(code));
    }

    void setLineParam(ValueObj* param) { m_lineParam = param; }
    void setReadyLineFormatText(const QString& text) { m_readyFormat = text; }
    void setModeLineCode(int code) { m_modeLineCode = code; }
    void setModeLineText(int code, const QString& text) { m_modeTexts.insert(code, text); }

private:
    ValueObj* m_lineParam = nullptr;
    QString m_readyFormat;
    int m_modeLineCode = 0;
    QMap<int, QString> m_modeTexts;
};

} // namespace netlib
