#include "halvane/tuning/wizard/WizardResultView.h"

#include "controls/NTGraph.h"
#include "halvane/tuning/wizard/WizardResult.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {
/// Before: grey-blue dashed; after: green solid.
const QColor kColours[2] = {QColor(90, 110, 200), QColor(0, 150, 60)};
/// The plot's height: room for its axis title and five value labels.
constexpr int kPlotHeight = 120;

QLabel* wrapped(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}
} // namespace

WizardResultView::WizardResultView(QWidget* parent) : QGroupBox(WizardResult::heading(), parent) {
    setObjectName(QStringLiteral("resultFrame"));
    auto* v = new QVBoxLayout(this);
    v->setSpacing(2); // the page fits a screen 800 pixels high with the window's title bar
    gainsLbl = wrapped(this, QStringLiteral("resultGainsLbl"));
    gainsLbl->setTextFormat(Qt::RichText);
    v->addWidget(gainsLbl);
    resultGraph = new controls::NTGraph(this);
    resultGraph->setObjectName(QStringLiteral("resultGraph"));
    resultGraph->setMinimumHeight(kPlotHeight);
    resultGraph->setXLabel(WizardResult::timeLabel());
    resultGraph->setYLabel(WizardResult::positionLabel());
    resultGraph->setXNumberFormat(QStringLiteral("%.0f"));
    resultGraph->setYNumberFormat(QStringLiteral("%.0f"));
    resultGraph->setGraphColours(palette().color(QPalette::Window), QColor(Qt::white));
    v->addWidget(resultGraph);
    for (int i = 0; i < 2; ++i) {
        legendLbl[i] = wrapped(this, QStringLiteral("resultLegendLbl%1").arg(i));
        QPalette p = legendLbl[i]->palette();
        p.setColor(QPalette::WindowText, kColours[i]);
        legendLbl[i]->setPalette(p);
        v->addWidget(legendLbl[i]);
    }
    plotNoteLbl = wrapped(this, QStringLiteral("resultNoteLbl"));
    v->addWidget(plotNoteLbl);
}

void WizardResultView::showResult(const WizardResult& result) {
    setVisible(result.shown());
    if (!result.shown()) return;
    // The gains in two columns of name, before and after, so that the page stays short.
    QString html = result.gainsNote().toHtmlEscaped();
    const auto& gains = result.gains();
    if (!gains.empty()) {
        const std::size_t rows = (gains.size() + 1) / 2;
        const QString head = QStringLiteral("<th align=\"left\">Gain</th><th align=\"right\">Before</th>"
                                            "<th></th><th align=\"right\">After</th>");
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\"><tr>") + head;
        if (gains.size() > 1) html += QStringLiteral("<th width=\"16\"></th>") + head;
        html += QStringLiteral("</tr>");
        for (std::size_t r = 0; r < rows; ++r) {
            html += QStringLiteral("<tr>");
            for (std::size_t c = 0; c < 2; ++c) {
                const std::size_t i = r + c * rows;
                if (c == 1) html += QStringLiteral("<td></td>");
                if (i >= gains.size()) break;
                const WizardResult::GainRow& g = gains[i];
                html += QStringLiteral("<td>%1&nbsp;&nbsp;</td><td align=\"right\">%2</td><td>&nbsp;&rarr;&nbsp;</td>"
                                       "<td align=\"right\">%3</td>")
                            .arg(g.name.toHtmlEscaped(), g.before.toHtmlEscaped(), g.after.toHtmlEscaped());
            }
            html += QStringLiteral("</tr>");
        }
        html += QStringLiteral("</table>");
    }
    gainsLbl->setText(html);
    resultGraph->ClearTraces();
    const WizardResult::Trace* traces[2] = {&result.before(), &result.after()};
    for (int i = 0; i < 2; ++i) {
        if (traces[i]->timeMs.empty()) {
            // No step (the motor could not hold one with its earlier gains): the line says why.
            legendLbl[i]->setText(traces[i]->legend);
            continue;
        }
        resultGraph->AddTrace();
        const auto index = static_cast<std::int16_t>(resultGraph->CurrentTrace());
        resultGraph->setTraceName(traces[i]->legend);
        resultGraph->setTraceColour(kColours[i]);
        resultGraph->setTraceWidth(2);
        resultGraph->setTraceMode(i == 0 ? 2 : 10);
        resultGraph->setTraceShown(true);
        for (std::size_t k = 0; k < traces[i]->timeMs.size(); ++k)
            resultGraph->PlotPoint(traces[i]->timeMs[k], traces[i]->positionPct[k], index);
        legendLbl[i]->setText((i == 0 ? QStringLiteral("- - -  ") : QStringLiteral("——  ")) + traces[i]->legend);
    }
    resultGraph->SetAxisRanges(0, result.timeMax(), result.positionMin(), result.positionMax());
    resultGraph->Refresh();
    plotNoteLbl->setText(result.plotNote());
}

} // namespace halvane
