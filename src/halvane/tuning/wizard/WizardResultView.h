#pragma once
// The last page's result (WizardResult) on screen: a frame "Your Tuning Result"
// with the gains the run changed (name, before, after), one plot of the step
// before and the step after tuning, a legend line in each trace's colour with its
// overshoot and settling time, and a line on how to read the plot. Hidden while
// there is no result.

#include <QtWidgets/QGroupBox>

class QLabel;

namespace controls {
class NTGraph;
}

namespace halvane {

class WizardResult;

class WizardResultView : public QGroupBox {
    Q_OBJECT
public:
    explicit WizardResultView(QWidget* parent = nullptr);

    void showResult(const WizardResult& result);

    QLabel* gainsLbl = nullptr;
    controls::NTGraph* resultGraph = nullptr;
    QLabel* legendLbl[2] = {};
    QLabel* plotNoteLbl = nullptr;
};

} // namespace halvane
