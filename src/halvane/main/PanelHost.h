#pragma once
// The panel area of the main window: which panel is hosted (the motor panel
// for a supported motor, the offline panel otherwise) through the attach
// protocol, the offline view and the view of a node that cannot be used.

#include "halvane/main/PartContracts.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

namespace panels {
class DalOwzTemplateCtl;
} // namespace panels
class QLabel;
class QWidget;
namespace controls {
class Tree;
} // namespace controls

namespace halvane {
class NodeTree;
} // namespace halvane

namespace uitools {
class UIuserControl;
}

namespace panels {
class MotorPanel;
}
namespace panels {
class ScopePanel;
}

namespace halvane {

class MainTrace;
class MainSession;
class MenuSwitches;
class ToolWindows;

class PanelHost : public QObject, public PanelArea {
    Q_OBJECT
public:
    /// The controls of the panel area.
    struct Panels {
        panels::DalOwzTemplateCtl& offline;
        panels::DalOwzTemplateCtl& placeHolder;
        panels::MotorPanel& motor;
        panels::ScopePanel& scope;
        QLabel& topLeft; ///< the hosted panel's top-left corner
        QLabel& logo;
        NodeTree& tree; ///< the node tree, hidden by the offline view
    };

    PanelHost(MainSession& session, MainTrace& log, ToolWindows& toolWindows, MenuSwitches& menus, Panels panels,
              QWidget* mainWindow, QObject* parent = nullptr);

    /// Hosts ctl in the panel area through the attach protocol.
    void SetupSubForm(QWidget* ctl);
    /// The motor panel for a supported motor, the offline panel with why otherwise.
    void SetupNodeView();
    void SetupOfflineView(bool forceOffline) override;
    void SetupInvalidDrvTypeView();
    /// Releases every panel of the panel collection; nothing is hosted afterwards.
    void releasePanels();
    /// The hosted panel follows the scope panel's width (the window was resized).
    void relayout();
    /// Where the hosted panel goes.
    QRect hostedArea() const;
    /// Forgets the hosted panel without releasing it (the window unloads).
    void forgetHostedPanel();

    /// The panel collection: the placeholder, the motor panel and the offline panel.
    QList<QWidget*> panels() const;
    uitools::UIuserControl* hostedPanel() const { return m_hosted; }
    bool hasHostedPanel() const override { return m_hosted != nullptr; }
    QWidget* hostedPanelWidget() const { return m_hostedWidget; }
    int offlineViewRequests() const { return m_offlineViewRequests; }

private:
    /// The node menus off (an offline or unusable node); techSupport: its panel entry too.
    void disableNodeMenus(bool techSupport);

    MainSession& m_session;
    MainTrace& m_log;
    ToolWindows& m_toolWindows;
    MenuSwitches& m_menus;
    Panels m_p;
    QWidget* m_mainWindow;
    uitools::UIuserControl* m_hosted = nullptr;
    QPointer<QWidget> m_hostedWidget;
    int m_offlineViewRequests = 0;
};

} // namespace halvane
