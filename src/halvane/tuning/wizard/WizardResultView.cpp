#include "halvane/tuning/wizard/WizardResultView.h"

#include "controls/NTGraph.h"
#include "halvane/tuning/wizard/WizardResult.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {
/// Before: blue, dashed, thinner and drawn last, so that it shows on top where the lines coincide;
/// after: green, solid and wider, so that it shows between the dashes.
const QColor kColours[2] = {QColor(20, 50, 210), QColor(60, 175, 90)};
constexpr double kWidths[2] = {1.5, 3.5};
constexpr long kModes[2] = {2, 10};
const QColor kBandColour(160, 160, 160);
/// The plot's height: room for its axis title and five value labels.
constexpr int kPlotHeight = 130;

QLabel* wrapped(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

/// The rows a group takes in the table: its title and its gains.
std::size_t rowsOf(const WizardResult::GainGroup& g) {
    return g.gains.size() + 1;
}

/// One column of the gains: a heading (title over the names), then each group's title and its
/// gains (name, before, arrow, after), none of them wrapped.
QString column(const QString& title, const std::vector<WizardResult::GainGroup>& groups, std::size_t from,
               std::size_t to) {
    QString html =
        QStringLiteral(
            "<table cellspacing=\"0\" cellpadding=\"1\"><tr><th align=\"left\" nowrap>%1&nbsp;&nbsp;</th>"
            "<th align=\"right\">Before</th><th></th><th align=\"right\">After</th></tr>")
            .arg(title.toHtmlEscaped());
    for (std::size_t i = from; i < to; ++i) {
        html +=
            QStringLiteral("<tr><td colspan=\"4\"><b>%1</b></td></tr>").arg(groups[i].title.toHtmlEscaped());
        for (const WizardResult::GainRow& g : groups[i].gains)
            html += QStringLiteral(
                        "<tr><td nowrap>&nbsp;&nbsp;%1&nbsp;&nbsp;</td><td align=\"right\" nowrap>%2</td>"
                        "<td nowrap>&nbsp;&rarr;&nbsp;</td><td align=\"right\" nowrap>%3</td></tr>")
                        .arg(g.name.toHtmlEscaped(), g.before.toHtmlEscaped(), g.after.toHtmlEscaped());
    }
    return html + QStringLiteral("</table>");
}
} // namespace

WizardResultView::WizardResultView(QWidget* parent) : QGroupBox(WizardResult::heading(), parent) {
    setObjectName(QStringLiteral("resultFrame"));
    auto* v = new QVBoxLayout(this);
    v->setSpacing(2); // the page fits a screen 800 pixels high with the window's title bar
    verdictLbl = wrapped(this, QStringLiteral("resultVerdictLbl"));
    QFont bold = verdictLbl->font();
    bold.setBold(true);
    verdictLbl->setFont(bold);
    v->addWidget(verdictLbl);
    adviceLbl = wrapped(this, QStringLiteral("resultAdviceLbl"));
    v->addWidget(adviceLbl);
    v->addSpacing(4);
    // The gains' names are never wrapped: the page is as wide as their table needs.
    gainsLbl = new QLabel(this);
    gainsLbl->setObjectName(QStringLiteral("resultGainsLbl"));
    gainsLbl->setTextFormat(Qt::RichText);
    v->addWidget(gainsLbl);
    // The whole step, and beside it the same time near the target.
    auto* plots = new QHBoxLayout;
    const auto plot = [&](const QString& name, const QString& timeLabel, int stretch) {
        auto* g = new controls::NTGraph(this);
        g->setObjectName(name);
        g->setMinimumHeight(kPlotHeight);
        g->setXLabel(timeLabel);
        g->setYLabel(WizardResult::positionLabel());
        g->setXNumberFormat(QStringLiteral("%.0f"));
        g->setYNumberFormat(QStringLiteral("%.0f"));
        g->setGraphColours(palette().color(QPalette::Window), QColor(Qt::white));
        plots->addWidget(g, stretch);
        return g;
    };
    resultGraph = plot(QStringLiteral("resultGraph"), WizardResult::timeLabel(), 3);
    nearGraph = plot(QStringLiteral("resultNearGraph"), WizardResult::nearLabel(), 2);
    v->addLayout(plots);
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
    verdictLbl->setText(result.verdictLine());
    adviceLbl->setText(result.adviceLine());

    // The groups in two columns of about the same height, each group whole, in the loops' order.
    const auto& groups = result.gainGroups();
    QString html;
    if (groups.empty()) {
        html = result.gainsNote().toHtmlEscaped();
    } else {
        std::size_t total = 0;
        for (const auto& g : groups)
            total += rowsOf(g);
        std::size_t split = groups.size(), left = 0, best = total;
        for (std::size_t k = 0, rows = 0; k <= groups.size(); ++k) {
            const std::size_t taller = std::max(rows, total - rows);
            if (taller < best) {
                best = taller;
                split = k;
            }
            if (k < groups.size()) rows += rowsOf(groups[k]);
        }
        left = split;
        html += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"0\"><tr><td valign=\"top\">") +
                column(result.gainsNote(), groups, 0, left) + QStringLiteral("</td>");
        if (left < groups.size())
            html += QStringLiteral("<td width=\"20\"></td><td valign=\"top\">") +
                    column(QString(), groups, left, groups.size()) + QStringLiteral("</td>");
        html += QStringLiteral("</tr></table>");
    }
    gainsLbl->setText(html);

    const WizardResult::Trace* traces[2] = {&result.before(), &result.after()};
    for (int i = 0; i < 2; ++i)
        legendLbl[i]->setText(traces[i]->timeMs.empty()
                                  ? traces[i]->legend // no step: the line says why
                                  : (i == 0 ? QStringLiteral("- - -  ") : QStringLiteral("——  ")) +
                                        traces[i]->legend);
    plot(*resultGraph, result, result.positionMin(), result.positionMax());
    plot(*nearGraph, result, result.nearMin(), result.nearMax());
    plotNoteLbl->setText(result.plotNote());
}

void WizardResultView::plot(controls::NTGraph& graph, const WizardResult& result, double yMin, double yMax) {
    graph.ClearTraces();
    const auto addTrace = [&](const QString& name, const QColor& colour, double width, long mode) {
        graph.AddTrace();
        graph.setTraceName(name);
        graph.setTraceColour(colour);
        graph.setTraceWidth(width);
        graph.setTraceMode(mode);
        graph.setTraceShown(true);
        return static_cast<std::int16_t>(graph.CurrentTrace());
    };
    // The settling band first, under the steps.
    for (const double y : {result.bandLow(), result.bandHigh()}) {
        const std::int16_t band = addTrace(bandName(), kBandColour, 1, 10);
        graph.PlotPoint(0, y, band);
        graph.PlotPoint(result.timeMax(), y, band);
    }
    // The step after, then the one before on top of it.
    const WizardResult::Trace* traces[2] = {&result.before(), &result.after()};
    for (const int i : {1, 0}) {
        const WizardResult::Trace& t = *traces[i];
        if (t.timeMs.empty()) continue;
        const std::int16_t index = addTrace(t.legend, kColours[i], kWidths[i], kModes[i]);
        for (std::size_t k = 0; k < t.timeMs.size() && t.timeMs[k] <= result.timeMax(); ++k)
            graph.PlotPoint(t.timeMs[k], t.positionPct[k], index);
    }
    // Where each line settles: a mark across the band in its colour.
    for (const int i : {1, 0}) {
        const WizardResult::Trace& t = *traces[i];
        if (t.timeMs.empty() || t.settlingMs < 0) continue;
        const double reach = 2 * WizardResult::kBandPct;
        const std::int16_t mark = addTrace(t.legend + QStringLiteral(" (settled)"), kColours[i], 2, 10);
        graph.PlotPoint(t.settlingMs, result.bandLow() - reach, mark);
        graph.PlotPoint(t.settlingMs, result.bandHigh() + reach, mark);
    }
    graph.SetAxisRanges(0, result.timeMax(), yMin, yMax);
    graph.Refresh();
}

} // namespace halvane
