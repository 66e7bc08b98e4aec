#pragma once
// A recording stand-in for every window, panel or object the main window
// hosts: tool windows and prompts, the scope panel, the motor panel, the tuner
// and the motor-file procedures. It implements each of their typed contracts
// and records every call in order (attach, release, and each member as a
// property let, get or method call by its name), lets a test script return
// values and failures per member, and raises the object's events by name:
//
//     scope->setFrameText(text);                    // recorded "let FrameText=text"
//     scope->ClearAlerts();                         // recorded "invoke ClearAlerts()"
//     scope->raiseEvent("ScopeHeightChanged", {3000});
//
// Member names are matched without regard to case.

#include "halvane/expert/NetworkWindows.h"
#include "halvane/files/MotorFileCommands.h"
#include "halvane/main/ShellWindows.h"
#include "halvane/main/WindowRegistration.h"
#include "halvane/setup/DialogArguments.h"
#include "halvane/status/AppBoundWindow.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TunerWindow.h"
#include "panels/motor/MotorPanel.h"
#include "panels/scope/ScopePanel.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

class QLabel;

class StandInWindow : public uitools::ToolWindow,
                      public panels::ScopePanel,
                      public panels::MotorPanel,
                      public halvane::AutoTuner,
                      public halvane::TunerWindow,
                      public halvane::CalledDialog,
                      public halvane::ShortFormDialog,
                      public halvane::AppBoundWindow,
                      public halvane::ScriptWindowRefs,
                      public halvane::ConsoleNetworkRef,
                      public halvane::PromptWindow,
                      public halvane::WizardWindow,
                      public halvane::FirmwareWindow,
                      public halvane::SupportedMotorWindow,
                      public halvane::ScopeLegendWindow,
                      public halvane::StatusLegendWindow,
                      public halvane::MotorFileCommands {
    Q_OBJECT
public:
    /// One recorded call.
    struct Call {
        enum Kind { Attach, Release, Let, Get, Invoke };
        Kind kind;
        QString name;      ///< member name as called ("AttachControl", "FrameText", ...)
        QVariantList args; ///< the value of a let, the arguments of a method
    };

    explicit StandInWindow(const QString& typeName, QWidget* parent = nullptr);
    ~StandInWindow() override;

    /// The type name the real object will report ("ScopeFormOwz", "toolAutoTune", ...).
    QString typeName() const override { return m_typeName; }

    // -- attach protocol --------------------------------------------------
    void ReleaseControl() override;
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    /// The window as its attach interface (UIRef / UIref / UIinfc of the real ones).
    uitools::UIuserControl* UIRef() override { return this; }

    // -- the tool-window contract and the contracts of single windows --------------
    void setCaller(std::int32_t caller) override;
    void setShortForm(bool shortForm) override;
    void MyApp(netlib::NetLib* net, netlib::PhysDriveObj* node) override;
    void setIsForVyq(bool on) override;
    void UpdateTransientExceptions(const QString& newMsg) override;
    void setShowSteps(bool on) override;
    void HookupRefs(netlib::NetLib* net, QObject* extra) override;
    void setNetworkRef(netlib::NetLib* net) override;
    void CloseWizard() override;
    void AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app, QObject* extra) override;
    void ReleaseFrame() override;
    int ExitType() const override;

    // -- the scope panel and the motor panel -------------------------------------
    QWidget* panelWidget() override { return this; }
    void setEvents(const panels::ScopePanelEvents& events) override { m_scopeEvents = events; }
    void setInitializing(bool on) override;
    void setFoundExar(bool on) override;
    void UpdateDriveStateEarly() override;
    void setFrameText(const QString& text) override;
    void setMoveProblem(const QString& text) override;
    /// The scope panel's ClearAlerts (the tool-window event of that name is raised with raiseEvent).
    void ClearAlerts() override;
    void setPanelEnabled(bool on) override;
    bool isAttached() const override { return m_attached; }
    /// The scripted result "attachedheight", else 4800.
    int attachedHeight() const override {
        return m_results.value(QStringLiteral("attachedheight"), 4800).toInt();
    }

    // -- a window that is handed the tuner ----------------------------------------
    void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net, halvane::AutoTuner* tuner) override;
    void setAutoTuneRef(halvane::AutoTuner* tuner) override;

    // -- the tuner (each member recorded as a method call; RunState and TuneStateEnumStr
    //    return their scripted results, setting() null) ------------------------------
    halvane::TunerSignals* tunerSignals() override { return m_tunerSignals; }
    void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) override;
    void ClearRefs() override;
    void setEvents(halvane::AutoTunerEvents* events) override { m_tunerEvents = events; }
    void SaveTuning() override;
    void StartTuning() override;
    void PauseTuning() override;
    void StopTuning() override;
    void CancelTuning() override;
    bool ClearAlert() override;
    /// The scripted result "valuesnotback" (a QStringList).
    QStringList valuesNotBack() const override {
        return m_results.value(QStringLiteral("valuesnotback")).toStringList();
    }
    void TuneTrq() override;
    void FindSpecMove() override;
    void CapturePosnStimTracking() override;
    void CaptureProfiledTracking() override;
    int RunState() const override { return m_results.value(QStringLiteral("runstate")).toInt(); }
    QString RunStateStr() const override { return {}; }
    QString TuneStateLastStr() const override { return {}; }
    QString stopReason() const override { return {}; }
    const halvane::TuneResult& lastResult() const override { return m_result; }
    QString TuneStateEnumStr() const override {
        return m_results.value(QStringLiteral("tunestateenumstr")).toString();
    }
    halvane::TunerOptions& options() override { return *m_tunerOptions; }
    netlib::ValueObj* setting(halvane::TunerSetting) const override { return nullptr; }
    void SetInitGains() override;
    void AdjustTrqGains(int delta) override;
    void DebugPrint(const QString& dbgMsg) override;
    void RollLogFiles() override;
    void PrintWaitConditions() override;
    void SaveTuningToXMLFile() override;
    void FireWizardExit(int exitCode) override;
    void PerformResonMove() override;
    void TestFFT() override;

    // -- the motor-file procedures ------------------------------------------------
    QString LoadMotorProc(const QString& path, const QString& text) override;
    bool mnuFileOpen_Click() override;
    void mnuFileSave_Click() override;
    void driveClearMotorFileItem_Click() override;
    void mnuFileMRU_Click(int index) override;
    void mnuFileExportXMLitem_Click() override;
    void RebuildMruMenu() override;
    void ShowConfigReport() override;
    QString GetInstallerVersion() override;

    /// What the last attach gave; null after a release.
    netlib::NetLib* attachedNet() const { return m_net; }
    netlib::PhysDriveObj* attachedNode() const { return m_node; }

    // -- late-bound members -------------------------------------------------
    /// Property let: records, fails when scripted to, stores the value.
    void letMember(const QString& name, const QVariant& value);
    /// Property get: records; returns the scripted result, else the last let, else an invalid QVariant.
    QVariant getMember(const QString& name);
    /// Method call: records, fails when scripted to, returns the scripted result.
    QVariant invoke(const QString& name, const QVariantList& args = {});

    // -- scripting ------------------------------------------------------------
    /// The value a get or a method call of name returns from now on.
    void scriptResult(const QString& name, const QVariant& value);
    /// Makes every later call of name (let, get, method, or "AttachControl"/"ReleaseControl")
    /// raise an OutsideError with the description; an empty description clears it.
    void scriptFailure(const QString& name, const QString& description);

    // -- modal show -----------------------------------------------------------
    /// Shows the window modally, as the real dialog's modal show does: records
    /// "invoke Show(1)" and hands the window to the modal handler, which plays the
    /// user (tests raise the dialog's events there, or script its results) and
    /// returns when the user has closed the dialog. Without a handler the stand-in
    /// is closed at once. Failures scripted for "Show" are raised.
    void ShowModal() override;
    using ModalHandler = std::function<void(StandInWindow&)>;
    /// The handler of every later modal show (an empty function: none).
    static void setModalHandler(ModalHandler handler);

    // -- events ---------------------------------------------------------------
    /// Raises a named event with its arguments: the tool-window signal of that
    /// name, the scope panel's or the tuner's event, and always eventRaised.
    void raiseEvent(const QString& name, const QVariantList& args = {});

    // -- record ---------------------------------------------------------------
    const QList<Call>& calls() const { return m_calls; }
    /// The record as readable lines: "AttachControl(node)", "AttachControl(Nothing)", "ReleaseControl",
    /// "let FrameText=text", "get Visible", "invoke NetRefs(node,net)"; object arguments appear as
    /// "node", "net" or another word the caller chose, null ones as "Nothing".
    QStringList callLog() const;
    /// Sees every call of every stand-in as it is recorded (tests follow the order
    /// across windows); an empty function: none.
    using CallObserver = std::function<void(const StandInWindow&, const Call&)>;
    static void setCallObserver(CallObserver observer);
    /// Number of recorded calls of name (any kind).
    int count(const QString& name) const;
    void clearCalls() { m_calls.clear(); }

Q_SIGNALS:
    /// A named event of the stand-in object.
    void eventRaised(const QString& name, const QVariantList& args);

protected:
    bool event(QEvent* e) override;

private:
    void record(Call::Kind kind, const QString& name, const QVariantList& args = {});
    void failIfScripted(const QString& name) const;
    void refreshText();
    static QString key(const QString& name) { return name.toLower(); }

    QString m_typeName;
    QList<Call> m_calls;
    QHash<QString, QVariant> m_values;  ///< last let per member
    QHash<QString, QVariant> m_results; ///< scripted results
    halvane::TuneResult m_result;
    QHash<QString, QString> m_failures; ///< scripted failures
    netlib::NetLib* m_net = nullptr;
    netlib::PhysDriveObj* m_node = nullptr;
    bool m_attached = false;
    bool m_inLet = false;
    QLabel* m_text = nullptr;
    panels::ScopePanelEvents m_scopeEvents;
    halvane::AutoTunerEvents* m_tunerEvents = nullptr;
    halvane::TunerSignals* m_tunerSignals = nullptr;
    std::unique_ptr<halvane::TunerOptions> m_tunerOptions;
};

/// The value's text as the call log writes it.
QString standInArgText(const QVariant& v);

/// The registered window as a recording stand-in: its factory makes one (exists:
/// false, none), and each event the registration answers comes from the stand-in's
/// raiseEvent of the event's name.
void registerAsStandIn(halvane::WindowRegistration& registration, bool exists = true);
