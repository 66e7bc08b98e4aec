#pragma once
// The controls of the auto-tune monitor, named as the window's design names them,
// and their layout: the status row (state, time, tune state, error, Start and Stop)
// and the two pause boxes, the upper tabs "Status", "Tune Presets", "Expert" and
// "Document", and the lower tabs with the three graphs. Built once into the window;
// what they show and do is the window's (frmAutoTuneMonitor) and its controller's.

#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"

#include <QtCore/QString>
#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QWidget;

namespace controls {
class FieldRadioGrpEditor;
class NTGraph;
class ParamEditor;
} // namespace controls

namespace halvane {

class AutoTuneMonitorForm {
public:
    /// Makes a parameter editor: parent, object name, parameter number (0: none), index,
    /// edit-field width in twips, description and unit (empty: the value's own).
    using EditorMaker = std::function<controls::ParamEditor*(QWidget*, const QString&, int, int, int,
                                                             const QString&, const QString&)>;
    /// Builds every control as a child of window, the editors by makeEditor.
    void build(QWidget* window, const EditorMaker& makeEditor);

    /// The option box of that name, or null.
    QCheckBox* optionCheck(const QString& name) const;
    /// The twelve threshold editors in the order of AutoTuneMonitorRules::settingEditors().
    std::array<controls::ParamEditor*, AutoTuneMonitorRules::kSettingEditors> settingEditors() const;

    QTabWidget* upperTabs = nullptr;
    QTabWidget* lowerTabs = nullptr;
    QLabel* lblRunState = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblTuneState = nullptr;
    /// Why the last run stopped in an error (or a start was refused): the whole text, wrapped, in
    /// errorRoom, a fixed room of three lines across the window that scrolls a longer one.
    QLabel* lblErrState = nullptr;
    QScrollArea* errorRoom = nullptr;
    /// The error line's tool tip while it is empty.
    static QString errorToolTip() { return QStringLiteral("Why the last run stopped in an error"); }
    QLabel* lblResult = nullptr;
    QLabel* lblUserId = nullptr;
    QPushButton* cmdStartPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QCheckBox* plotPauseChk = nullptr;
    QCheckBox* chkPauseResonance = nullptr;
    /// The option boxes, in the order of AutoTuneMonitorRules::optionBoxes().
    std::vector<QCheckBox*> optionChecks;

    /// Kv, Kp-out, Ki-out, Knv, Kfv, Kfa, Kip, Kii (parameters 1, 296, 298, 10, 4, 5, 7, 8).
    std::array<controls::ParamEditor*, AutoTuneMonitorRules::kGains> ParamItem{};
    /// "Scope Sampling" of parameter 170.
    std::array<controls::FieldRadioGrpEditor*, 1> FieldRadioGrps{};
    controls::ParamEditor* minStrokeTxt = nullptr;
    controls::ParamEditor* maxStrokeTxt = nullptr;
    controls::ParamEditor* resonThreshTxt = nullptr;
    controls::ParamEditor* minResonAmplTxt = nullptr;
    controls::ParamEditor* resonLowThreshTxt = nullptr;
    controls::ParamEditor* minResonAmplLowTxt = nullptr;
    controls::ParamEditor* FFTFiltLenTxt = nullptr;
    controls::ParamEditor* ResTrackingThreshDbTxt = nullptr;
    controls::ParamEditor* KvDetuneMarginTxt = nullptr;
    controls::ParamEditor* ResonHighFreqAmplAdjTxt = nullptr;
    controls::ParamEditor* StepResonStartRefCrossPctTxt = nullptr;
    controls::ParamEditor* ResonMinTrackAmplThreshTxt = nullptr;
    QLineEdit* FFTMinExpTxt = nullptr;
    QLineEdit* FFTMaxExpTxt = nullptr;
    controls::ParamEditor* stimAmplitudeTxt = nullptr;
    controls::ParamEditor* stimAccLimitTxt = nullptr;
    controls::ParamEditor* stimVelLimitTxt = nullptr;
    controls::ParamEditor* absPosnTxt = nullptr;

    QPushButton* cmdKvKpTest = nullptr;
    QPushButton* cmdFullTest = nullptr;
    QPushButton* cmdTuneTrq = nullptr;
    QPushButton* cmdIncrTrq = nullptr;
    QPushButton* cmdDecrTrq = nullptr;
    QPushButton* cmdResonMove = nullptr;
    QPushButton* cmdTestFFT = nullptr;
    QPushButton* cmdRollLogs = nullptr;
    QPushButton* cmdSaveTuneParams = nullptr;
    QPushButton* cmdPrintWaitCond = nullptr;
    QPushButton* cmdSetSpecMove = nullptr;
    QPushButton* cmdPosnStim = nullptr;
    QPushButton* cmdProfiledMove = nullptr;
    QPushButton* cmdMoveAbsPosn = nullptr;

    QPlainTextEdit* dbgText = nullptr;
    std::array<QLabel*, AutoTuneMonitorRules::kResultRows> lblTuneOutputData{};
    std::array<QLineEdit*, AutoTuneMonitorRules::kResultRows> txtTuneOutputData{};

    controls::NTGraph* VarMonitor = nullptr;
    controls::NTGraph* GraphFiltered1 = nullptr;
    controls::NTGraph* GraphFFT = nullptr;

private:
    QWidget* buildStatusTab();
    QWidget* buildPresetsTab();
    QWidget* buildExpertTab();
    QWidget* buildDocumentTab();
    QPushButton* makeButton(const char* name, const QString& text, const QString& toolTip);
    controls::ParamEditor* makeSettingEditor(const char* name, const QString& description,
                                             const QString& unit = {});

    QWidget* w = nullptr;
    EditorMaker m_makeEditor;
};

} // namespace halvane
