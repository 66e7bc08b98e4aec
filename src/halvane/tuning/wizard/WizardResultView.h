#pragma once
// The last page's result (WizardResult) on screen: a frame "Your Tuning Result"
// with the verdict (bold) and what to do next, the gains the run changed by loop
// (name, before, after; the names never wrapped: the groups stand in two columns
// and the page is as wide as they need), two plots of the step before (dashed, on
// top) and the step after tuning (solid, wider) over the settling band (grey) with
// a mark where each settles (the whole step, and beside it near the target, where
// the band shows), a legend in each trace's colour with its overshoot and settling
// time, and a line on which way the steps went and how to read the plots. Hidden
// while there is no result.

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
    /// The name of the settling band's two traces.
    static QString bandName() { return QStringLiteral("Within 1 %"); }

    QLabel* verdictLbl = nullptr;
    QLabel* adviceLbl = nullptr;
    QLabel* gainsLbl = nullptr;
    controls::NTGraph* resultGraph = nullptr; ///< the whole step
    controls::NTGraph* nearGraph = nullptr;   ///< near the target
    QLabel* legendLbl[2] = {};
    QLabel* plotNoteLbl = nullptr;

private:
    /// The band, the two steps and their settling marks on graph, over yMin to yMax.
    static void plot(controls::NTGraph& graph, const WizardResult& result, double yMin, double yMax);
};

} // namespace halvane
