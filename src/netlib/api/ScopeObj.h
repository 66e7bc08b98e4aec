#pragma once
// The scope container of a node: the live acquisition and two references. The
// scope panel also creates one on its own before any node is attached.

#include "netlib/api/NetObject.h"

#include <memory>

namespace netlib {

class DataAcq;

class ScopeObj : public NetObject {
    Q_OBJECT
public:
    explicit ScopeObj(QObject* parent = nullptr);
    ~ScopeObj() override;
    QString typeName() const override { return QStringLiteral("ScopeObj"); }

    DataAcq* LiveAcq() const { return m_live.get(); }
    DataAcq* RefTrace0() const { return m_ref0.get(); }
    DataAcq* RefTrace1() const { return m_ref1.get(); }
    bool Ref0Shown() const { return m_ref0Shown; }
    void setRef0Shown(bool on) { m_ref0Shown = on; }
    bool Ref1Shown() const { return m_ref1Shown; }
    void setRef1Shown(bool on) { m_ref1Shown = on; }
    /// Re-sends the references' samples.
    void UpdateRefs();
    /// Called before unbinding; stops the live acquisition.
    void Release();

signals:
    void RefreshDisplay();

private:
    std::unique_ptr<DataAcq> m_live;
    std::unique_ptr<DataAcq> m_ref0;
    std::unique_ptr<DataAcq> m_ref1;
    bool m_ref0Shown = false;
    bool m_ref1Shown = false;
};

} // namespace netlib
