#pragma once
// The controls of the tuning wizard: the fourteen pages (frames
// "WizardStepFrame0" to "WizardStepFrame13" in a stack, one per step) with
// their named controls, the buttons below the pages and the line that shows a
// failure of the supervision. Built once; every page is as wide as the others
// and as high as the highest, so the buttons keep their place from step to step;
// the last page is higher when it shows the run's result below its texts.

#include <QtCore/QSize>
#include <QtCore/QString>

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QWidget;

namespace controls {
class ARProgressBar;
class ParamEditor;
class RichTextBox;
class SSCheck;
class SSCommand;
class SSOption;
} // namespace controls

namespace halvane {

class SetAreaMeter;
class WizardResultView;

class WizardPages {
public:
    /// Builds every control as a child of window.
    void build(QWidget* window);

    /// A page's size in pixels: every page has the size of the highest, except the last
    /// (Finish), which is as high as its result needs.
    QSize pageSize(int step) const { return step == 7 ? m_finishSize : m_pageSize; }
    /// The last page takes the height its content needs now (after its result was filled in);
    /// where room (the largest page the screen holds, when valid) is lower, it grows wider, up to
    /// room's width, until it fits.
    void fitFinishPage(const QSize& room = QSize());
    /// Where the pages lie in the window, in twips (below the heading).
    static constexpr double kPageLeftTwips = 120;
    static constexpr double kPageTopTwips = 120;
    /// Height of the heading above the pages, in pixels.
    int headingHeight() const;

    /// Fits a rich-text box to its text at a width (pixels): no frame, no scroll bars,
    /// as high as its text.
    static void fitRichText(controls::RichTextBox* box, int width);

    QStackedWidget* stack = nullptr;
    QFrame* WizardStepFrame[14] = {};

    // 0 Safety Warning
    controls::RichTextBox* warning = nullptr;
    controls::SSCheck* warnCheck = nullptr;
    QLabel* descLbl = nullptr;
    // 1 Auto-Tune Torque Limit
    QLabel* peakTrqLbl = nullptr;
    QLabel* trqLimLbl = nullptr;
    controls::ParamEditor* trqLimitEdit = nullptr;
    QLabel* trqRefusedLbl = nullptr; ///< why the last entry was refused
    // 2 Mechanical Limits
    QGroupBox* distLimFrame = nullptr;
    controls::SSOption* distLimOpt[2] = {};
    QGroupBox* dirLimFrame = nullptr;
    QLabel* dirLimLbl = nullptr;
    controls::SSOption* dirLimOpt[3] = {};
    // 3 Set Auto-Tune Area
    controls::RichTextBox* setAreaLblMain = nullptr;
    controls::RichTextBox* setAreaLblSub = nullptr;
    controls::SSOption* setAreaOpt[2] = {};
    // 4 Auto-Tune Set-Up Summary
    QLabel* sumLeft = nullptr;
    QLabel* sumRight = nullptr;
    // 5 About to Begin
    controls::RichTextBox* aboutToBeginLbl0 = nullptr;
    // 6 Auto-Tune
    controls::SSCommand* startCmd = nullptr;
    controls::SSCommand* pauseCmd = nullptr;
    QPushButton* eStopCmd = nullptr;
    controls::ARProgressBar* progBar = nullptr;
    QLabel* lblTuneState = nullptr;
    QLabel* Label9 = nullptr;
    // 7 Finish
    controls::SSCheck* motorIdCheck = nullptr;
    WizardResultView* resultView = nullptr; ///< below the page's own texts
    // 8 Motor Shutdown
    QPlainTextEdit* AlertTxt = nullptr;
    QLabel* Label8 = nullptr;
    // 11 and 12: the set-area meters (bar 0 by hand, bar 1 under power)
    SetAreaMeter* meterFrameMan = nullptr;
    SetAreaMeter* meterFramePow = nullptr;
    controls::ARProgressBar* setAreaProgBar[2] = {};
    // 11: turning the shaft from the program, where the motor offers it
    QFrame* handFrame = nullptr;
    QPushButton* handCmd[2] = {}; ///< CW (-), CCW (+)
    // 12 Set Auto-Tune Area Under Power
    QFrame* powFrame = nullptr;
    QScrollBar* MaxSpeedScroll = nullptr;
    QLabel* maxSpeedLbl = nullptr;
    QPushButton* cwCmd = nullptr;
    QPushButton* ccwCmd = nullptr;
    controls::RichTextBox* setAreaPowWarn = nullptr;
    controls::RichTextBox* setAreaPowInfo = nullptr;
    QLabel* EnabledIndicatorLbl = nullptr;
    QLabel* UpgradeFWTxt = nullptr;
    // 13 Disable Brixel
    QPushButton* disableCmd = nullptr;
    controls::RichTextBox* disableTxt = nullptr;
    QPushButton* jogCmd[4] = {}; ///< "-", "+", "-5x", "+5x"
    controls::ParamEditor* jogVelocityTxt = nullptr;
    // above the pages: the step's icon and title
    QLabel* headingIcon = nullptr;
    QLabel* headingLbl = nullptr;
    // below the pages
    QPushButton* cmdBack = nullptr;
    QPushButton* cmdNext = nullptr;
    QPushButton* CmdCancel = nullptr;
    /// A failure of the supervision, shown as it is (hidden when there is none).
    QLabel* errorLbl = nullptr;

private:
    QWidget* page(int step, QWidget* window);
    void buildSafety(QWidget* p);
    void buildTorqueLimit(QWidget* p);
    void buildMechanicalLimits(QWidget* p);
    void buildSetArea(QWidget* p);
    void buildSummary(QWidget* p);
    void buildAboutToBegin(QWidget* p);
    void buildRun(QWidget* p);
    void buildFinish(QWidget* p);
    void buildShutdown(QWidget* p);
    void buildNote(QWidget* p, const QString& name, int textId);
    void buildAreaByHand(QWidget* p);
    void buildAreaUnderPower(QWidget* p);
    void buildDisable(QWidget* p);
    void buildButtons(QWidget* window);
    void sizePages();
    /// The height page needs at width (0: the width of every page).
    int neededHeight(QFrame* page, int width = 0) const;

    int m_textWidth = 0;
    QSize m_pageSize;
    QSize m_finishSize;
};

} // namespace halvane
