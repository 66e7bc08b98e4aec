#pragma once
// The technical-support panel: a raw command line to the attached node, its
// measured position (zeroed by a double-click where the operating mode allows),
// the network library's polling statistics, Background Poll, Reset Node, the
// multi-command console, and the parameter browser (group filter, the node's
// named parameters, a parameter editor in one of three views). Work that follows
// library events waits for the next TimerTick through request flags.

#include "uitools/ToolWindow.h"

#include <QtCore/QPointer>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;

namespace controls {
class ParamEditor;
}
namespace netlib {
class AppEvents;
class FieldObj;
class LockLevelObj;
class NetAdapter;
class NetSupervisor;
class ValueObj;
} // namespace netlib

namespace halvane {

class frmTechSupport : public uitools::ToolWindow {
    Q_OBJECT
public:
    explicit frmTechSupport(QWidget* parent = nullptr);
    ~frmTechSupport() override;

    QString typeName() const override { return QStringLiteral("frmTechSupport"); }
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    void ReleaseControl() override { ReleaseRefs(); }

    void UpdateParamBrowserCaptions();
    void PopulateParamBrowser();
    void SelectParam(int num);
    void SelectListedParam();
    void UpdateViewMenu();
    void RefreshEnabling(bool active);
    /// The Change of the command box: one confirmed entry.
    void commandEntered();
    /// A double-click on the position or its unit label.
    void zeroPosition();
    void pollingProfile(double t1, double t2, double t3);
    void tick();
    void filterChosen();
    void listChosen();
    void viewChosen(int index);
    void resetNode();
    void toggleBackgroundPoll();
    void openMultiCommand();

    int instance() const { return m_instance; }
    QString TechSupKey(const QString& item) const;
    bool canZero() const { return m_canZero; }
    QLineEdit* commandBox() const { return m_cmd; }
    QLabel* replyLabel() const { return m_reply; }
    QLabel* positionLabel() const { return m_posn; }
    QComboBox* filterCombo() const { return m_filter; }
    QComboBox* paramList() const { return m_list; }
    controls::ParamEditor* editor() const { return m_editor; }
    QGroupBox* browserFrame() const { return m_browser; }
    QProgressBar* periodBar() const { return m_period; }
    QProgressBar* processBar() const { return m_process; }
    QAction* backgroundItem() const { return m_bgItem; }
    QAction* viewItem(int i) const { return m_viewItems[i]; }
    QMenu* nodeMenu() const { return m_nodeMenu; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AssignNodeToForm();
    void UpdateCaption();
    void UpdateZeroAllowed();
    void ReleaseRefs();
    /// Placement, tech-support mode off with the last panel, references released (once).
    void unloadPanel();
    bool adapterReady() const;
    void showUnits();

    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QPointer<netlib::NetSupervisor> m_netSuper;
    QPointer<netlib::LockLevelObj> m_lockLevel;
    QList<QMetaObject::Connection> m_captionConns; ///< the caption follows the node
    QPointer<netlib::FieldObj> m_opMode;
    QPointer<netlib::ValueObj> m_posnMeas;
    int m_instance = 1;
    bool m_loading = false;
    bool m_active = false;
    bool m_canZero = true;
    bool m_techView = false;
    double m_lastPos = 0;
    bool m_enableDirty = false, m_lockDirty = false, m_paramsDirty = false, m_unitsDirty = false;
    bool m_inEnabling = false;
    bool m_unloaded = false;

    QGroupBox* m_browser = nullptr;
    QComboBox* m_filter = nullptr;
    QComboBox* m_list = nullptr;
    controls::ParamEditor* m_editor = nullptr;
    QLabel* m_unit = nullptr;
    QLabel* m_posn = nullptr;
    QProgressBar* m_period = nullptr;
    QProgressBar* m_process = nullptr;
    QLineEdit* m_cmd = nullptr;
    QLabel* m_reply = nullptr;
    QMenu* m_nodeMenu = nullptr;
    QMenu* m_viewMenu = nullptr;
    QAction* m_bgItem = nullptr;
    QAction* m_viewItems[3] = {};
};

} // namespace halvane
