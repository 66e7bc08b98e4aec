#pragma once
// The template panel: shows either a message or the pair "Name:" /
// "Description:" with their texts, and carries one sample of each kind of value
// editor (parameter editor, field editor, field radio group), bound to the node
// parameter whose number it carries and hidden unless the host shows them.
// The main window holds two instances: OfflineSubForm (messages, name and
// description of an unusable node) and DalPlaceHolderSubForm (placeholder).
//
// Attach protocol: AttachControl keeps the network object and the node and
// subscribes the event sources; the editors are bound on the next TimerTick.

#include "uitools/UIuserControl.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QFrame;
class QLabel;

namespace netlib {
class AppEvents;
class DrvEvents;
class NetSupervisor;
class ValueObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
}
namespace controls {
class DalFieldEditor;
class FieldRadioGrpEditor;
class ParamEditor;
} // namespace controls

namespace panels {

class DalOwzTemplateCtl : public QWidget, public uitools::UIuserControl {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "DalOwzTemplateCtl")
    Q_PROPERTY(int DisplayMsgAlignment READ DisplayMsgAlignment WRITE setDisplayMsgAlignment)
    Q_PROPERTY(bool TemplateItemsShow READ TemplateItemsShow WRITE setTemplateItemsShow)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledState)
    Q_PROPERTY(QString DisplayMsg READ DisplayMsg WRITE setDisplayMsg)

public:
    explicit DalOwzTemplateCtl(QWidget* parent = nullptr);
    ~DalOwzTemplateCtl() override;

    static QString typeName() { return QStringLiteral("DalOwzTemplateCtl"); }

    // -- published members ---------------------------------------------------
    /// Alignment of the message label: 0 left, 1 right, 2 centred. A value
    /// outside the 16-bit range raises an overflow error (OutsideError).
    int DisplayMsgAlignment() const { return m_alignment; }
    void setDisplayMsgAlignment(int alignment);
    /// Shows or hides the three sample editors; get: whether ParamItems(0) is visible.
    bool TemplateItemsShow() const;
    void setTemplateItemsShow(bool show);
    /// Enables or disables the panel's own controls (EnableControls).
    bool Enabled() const { return m_enabledState; }
    void setEnabledState(bool enabled) { EnableControls(enabled); }
    /// Shows the message and hides name and description.
    QString DisplayMsg() const { return m_displayMsg; }
    void setDisplayMsg(const QString& text);
    /// Shows "Name:" with name and "Description:" with desc and hides the message.
    Q_INVOKABLE void UpdateNameDesc(const QString& name, const QString& desc);
    /// The panel as its attach interface.
    uitools::UIuserControl* UIref() { return this; }

    // -- attach protocol -------------------------------------------------------
    void ReleaseControl() override;
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    QObject* ControlVersionList() const override;

    // -- state read by the host's tests ----------------------------------------
    QString messageText() const;
    bool messageShown() const;
    QString nameText() const;
    QString descText() const;
    bool nameDescShown() const;
    Qt::Alignment messageAlignment() const;
    bool isAttached() const { return m_attached; }
    bool bindPending() const { return m_bindPending; }
    /// The value objects bound to the sample editors (null = unbound), in the
    /// order ParamItems(0), FieldItems(0), FieldRadioGrps(0).
    QList<netlib::ValueObj*> boundValues() const;

private Q_SLOTS:
    void m_zuqAppEvts_TimerTick();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void RegisterHotKeys();
    void BindTemplateItems();
    void EnableControls(bool newState);
    /// The node's parameter for an editor (null for none; current when fetching it fails).
    netlib::ValueObj* valueFor(int parameter, netlib::ValueObj* current) const;
    QList<QWidget*> controls() const;

    QFrame* EnclosingFrame = nullptr;
    QLabel* NameInfoLbl = nullptr;
    QLabel* NameInfo = nullptr;
    QLabel* DescInfoLbl = nullptr;
    QLabel* DescInfo = nullptr;
    QLabel* DisplayMsgLbl = nullptr;
    QLabel* Image = nullptr;
    controls::ParamEditor* ParamItems0 = nullptr;
    controls::DalFieldEditor* FieldItems0 = nullptr;
    controls::FieldRadioGrpEditor* FieldRadioGrps0 = nullptr;

    netlib::NetLib* m_netRef = nullptr;
    netlib::PhysDriveObj* m_nodeRef = nullptr;
    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::NetSupervisor> m_netSupervisor;
    bool m_updating = false;
    bool m_enabledState = true;
    QList<uitools::HotKeyObj*> m_hotKeys;
    bool m_attached = false;
    bool m_bindPending = false;
    QString m_displayMsg;
    int m_alignment = 0;
};

} // namespace panels
