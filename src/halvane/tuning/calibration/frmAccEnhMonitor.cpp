/*
 * Draws what an AccEnhSetupUtils run captures and computes, next to editors for four values. Each
 * attach gets its own procedure from makeProcedure; bindProcedure then fetches the node's live
 * acquisition and fills the editors, and unbindProcedure lets go of both. Two signals feed the
 * graphs: a complete buffer goes to PlotScopeData and a new spectrum to PlotFFT. Both handlers
 * return early while showsLastRun() holds, so a finished run stays in view. The two spectrum
 * graphs share one value-axis top, m_range, which PlotFFT raises and a reset or a fresh attach
 * puts back.
 */
#include "halvane/tuning/calibration/frmAccEnhMonitor.h"

#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/tuning/calibration/CalibrationSteps.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace halvane {

namespace {

const QColor kTraceColour(0, 100, 240);
// Must match the keys build() gives the two editors that have parameter number 0: BindEditors
// tells them apart by these alone.
const QString kTargetFreqKey = QStringLiteral("TargetFreq");
const QString kMaxPeakFreqKey = QStringLiteral("MaxPeakFreq");

/// A whole number as the conversions of the procedure make it (halves to even).
long toLong(double v) {
    return static_cast<long>(calib::roundEven(v));
}

} // namespace

frmAccEnhMonitor::frmAccEnhMonitor(QWidget* parent)
    : CalibrationWindow(QStringLiteral("frmAccEnhMonitor"), QStringLiteral("&Configure"),
                        QStringLiteral("&Abort"), parent) {
    construct([this] { build(); });
}

AccEnhSetupUtils* frmAccEnhMonitor::procedure() const {
    return static_cast<AccEnhSetupUtils*>(calibration());
}

void frmAccEnhMonitor::build() {
    // The form's stored caption was the designer's default name; the window says what it is.
    setWindowTitle(QStringLiteral("Accuracy Enhancement"));
    cmdResetRange = new QPushButton(QStringLiteral("&Reset Range"), this);
    cmdResetRange->setObjectName(QStringLiteral("cmdResetRange"));
    connect(cmdResetRange, &QPushButton::clicked, this, [this] { cmdResetRange_Click(); });

    // The two correction values take their descriptions from here: the node's own are short keys.
    const struct {
        int number;
        const char* key;
        const char* description;
        const char* unit;
    } editors[] = {{362, "AccEnhAmpl", "Correction Amplitude", ""},
                   {363, "AccEnhPhase", "Correction Phase", ""},
                   {0, "TargetFreq", "Target Freq.", "Hz"},
                   {0, "MaxPeakFreq", "Max Peak Freq.", "Hz"}};
    auto* editorGrid = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        const auto& d = editors[i];
        ParamItem[static_cast<std::size_t>(i)] =
            makeEditor(this, QStringLiteral("ParamItem%1").arg(i), d.number, i, 1200,
                       QString::fromLatin1(d.description), QString::fromLatin1(d.unit));
        ParamItem[static_cast<std::size_t>(i)]->setParamKey(QString::fromLatin1(d.key));
        editorGrid->addWidget(ParamItem[static_cast<std::size_t>(i)], i / 2, i % 2);
    }

    auto makeGraph = [this](const char* name, const char* caption, const char* format) {
        auto* g = new controls::NTGraph(this);
        g->setObjectName(QString::fromLatin1(name));
        g->setCaption(QString::fromLatin1(caption));
        g->setYNumberFormat(QString::fromLatin1(format));
        g->setMinimumSize(240, 180);
        return g;
    };
    VarMonitor = makeGraph("VarMonitor", "Scope Data", "%.1f");
    GraphFFT = makeGraph("GraphFFT", "FFT", "%.0f");
    TargetGraphFFT = makeGraph("TargetGraphFFT", "FFT: Target Bucket", "%.3f");
    VarMonitor->SetAxisRanges(0, 1, -1, 1);
    GraphFFT->SetAxisRanges(0, 1, 0, kInitialRange);
    TargetGraphFFT->SetAxisRanges(0, 1, 0, kInitialRange);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdConfigure);
    buttons->addWidget(cmdAbort);
    buttons->addWidget(cmdResetRange);
    buttons->addSpacing(12);
    buttons->addWidget(lblStatus, 1);

    auto* spectra = new QHBoxLayout;
    spectra->addWidget(GraphFFT, 2);
    spectra->addWidget(TargetGraphFFT, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addLayout(editorGrid);
    layout->addWidget(makeRefusedLabel(this));
    layout->addWidget(VarMonitor, 1);
    layout->addLayout(spectra, 1);
    resize(sizeHint());
    localizeCaptions();
}

// ---------------------------------------------------------------------------
// Attach and release
// ---------------------------------------------------------------------------

std::unique_ptr<CalibrationProcedure> frmAccEnhMonitor::makeProcedure() {
    auto p = std::make_unique<AccEnhSetupUtils>();
    // The procedure is the sender, so Qt drops this connection when the procedure is destroyed and
    // unbindProcedure has nothing to cut for it.
    connect(p.get(), &AccEnhSetupUtils::FFTComplete, this, &frmAccEnhMonitor::m_accEnhSetup_FFTComplete);
    return p;
}

void frmAccEnhMonitor::bindProcedure() {
    m_maxPeakFreq = std::make_unique<netlib::ValueObj>();
    m_maxPeakFreq->setParamName(kMaxPeakFreqKey);
    m_maxPeakFreq->setDescription(QStringLiteral("Max Peak Freq."));
    m_maxPeakFreq->setUnits(QStringLiteral("Hz"));
    m_maxPeakFreq->setLimits(0, 1e6);
    netlib::skipFailure([&] {
        if (netlib::ValueObj* target = procedure()->TargetFreq())
            m_maxPeakFreq->DisplayNumber()->setDisplayFormat(target->DisplayNumber()->DisplayFormat());
    });
    m_maxPeakFreq->Value()->setStyleOption(0);
    m_maxPeakFreq->Value()->setBoolOption(true);
    // A node without a scope or a live acquisition leaves m_dataAcq null, and the scope graph then
    // gets no buffers. The connection is kept because the acquisition can outlive this attach and
    // has to be cut by hand.
    netlib::skipFailure([&] {
        if (m_node && m_node->Scope()) m_dataAcq = m_node->Scope()->LiveAcq();
        if (m_dataAcq)
            m_acqConn = connect(m_dataAcq, &netlib::DataAcq::BufferComplete, this,
                                &frmAccEnhMonitor::m_dataAcq_BufferComplete);
    });
    // m_shownRunNode is a QPointer and turns null when its node is destroyed; the first test keeps
    // two null pointers from passing as the same node.
    const bool sameRun = m_shownRunNode && m_shownRunNode == m_node;
    m_shownRunNode = nullptr;
    if (sameRun)
        // Attached again to the node of the run on show: it stays (its range too), and the
        // present buffer, which is no longer the run's, is not drawn over it.
        netlib::skipFailure([&] { procedure()->showLastRun(m_shownRunTarget); });
    else
        m_range = kInitialRange;
    // Has to come last: it hands out m_maxPeakFreq and offers the present buffer to the scope
    // graph, which is refused only if showLastRun has already taken effect.
    BindEditors();
}

void frmAccEnhMonitor::unbindProcedure() {
    m_shownRunNode = nullptr;
    // Read while the procedure still exists, because the target frequency lives in it and goes
    // with it.
    if (showsLastRun() && procedure()->TargetFreq()) {
        m_shownRunNode = m_node;
        m_shownRunTarget = procedure()->TargetFreq()->Value()->DblValue();
    }
    disconnect(m_acqConn);
    m_dataAcq = nullptr;
    // The editors let go of the values that go with the procedure.
    for (controls::ParamEditor* e : ParamItem)
        if (e->ValueObjRef() && e->Parameter() == 0) e->setValueObjRef(nullptr);
    // Only after the loop above: an editor was given this object's plain pointer and must not keep
    // it past this line.
    m_maxPeakFreq.reset();
}

void frmAccEnhMonitor::BindEditors() {
    if (!m_node) return;
    netlib::PhysDriveObj* node = m_node;
    for (controls::ParamEditor* e : ParamItem) {
        // Each editor binds on its own, so a failure at one leaves the others to be served. The
        // failing one keeps its value and its enabled state, since both are set inside the guarded
        // step.
        netlib::skipFailure([&] {
            const int n = e->Parameter();
            if (n != 0 && node->ParamExists(n)) {
                // A failing fetch keeps the editor's binding.
                e->setValueObjRef(node->Param(n));
            } else if (n == 0 && e->ParamKey() == kTargetFreqKey) {
                e->setValueObjRef(procedure() ? procedure()->TargetFreq() : nullptr);
            } else if (n == 0 && e->ParamKey() == kMaxPeakFreqKey) {
                e->setValueObjRef(m_maxPeakFreq.get());
            } else {
                e->setValueObjRef(nullptr);
            }
            e->setEditorEnabled(e->ValueObjRef() != nullptr);
        });
    }
    // The acquisition's present buffer is shown at once.
    m_dataAcq_BufferComplete();
}

// ---------------------------------------------------------------------------
// Reset Range
// ---------------------------------------------------------------------------

void frmAccEnhMonitor::cmdResetRange_Click() {
    // While a run is going nothing is redrawn here; the next spectrum is drawn with the small
    // range and raises it to its own peak.
    m_range = kInitialRange;
    // A finished run's spectrum is the last one that comes: it is drawn again on the new range.
    if (showsLastRun() && !m_lastFft.empty())
        netlib::skipFailure([&] { PlotFFT(m_lastFft, m_lastMaxFreq); });
}

// ---------------------------------------------------------------------------
// The graphs
// ---------------------------------------------------------------------------

bool frmAccEnhMonitor::showsLastRun() const {
    return procedure() && procedure()->ShowsLastRun();
}

void frmAccEnhMonitor::m_dataAcq_BufferComplete() {
    // After a run the graphs keep its last capture: the stopped motor's buffers show nothing.
    if (!m_dataAcq || showsLastRun()) return;
    netlib::skipFailure([&] {
        if (!m_dataAcq->HasSamples(1)) {
            m_u = 0;
            return;
        }
        m_dataAcq->GetSamples(m_samples, 1, m_dataAcq->BufferStart(), m_dataAcq->BufferEnd());
        // Index of the last sample. An empty fetch gives -1, and the loop in PlotScopeData then
        // plots no point.
        m_u = static_cast<long>(m_samples.size()) - 1;
        PlotScopeData();
    });
}

void frmAccEnhMonitor::PlotScopeData() {
    double x = m_dataAcq->BufferStart();
    const double dx = m_dataAcq->SampleInterval();
    // The graph holds the one trace of the last buffer (its indexes are never used up).
    VarMonitor->ClearTraces();
    VarMonitor->AddTrace();
    const auto trace = static_cast<std::int16_t>(VarMonitor->CurrentTrace());
    VarMonitor->setTraceWidth(2);
    VarMonitor->setTraceMode(10);
    VarMonitor->setTraceName(QStringLiteral("DataAcq"));
    VarMonitor->setTraceColour(kTraceColour);
    VarMonitor->setTraceShown(true);
    VarMonitor->SetAxisRanges(m_dataAcq->BufferStart(), m_dataAcq->BufferEnd(), -1.0, 1.0);
    for (long i = 0; i <= m_u; ++i) {
        VarMonitor->PlotPoint(x, m_samples[static_cast<std::size_t>(i)].channel0, trace);
        x += dx;
    }
    VarMonitor->Refresh();
}

void frmAccEnhMonitor::m_accEnhSetup_FFTComplete(const std::vector<double>& fftData, double maxFreq) {
    if (showsLastRun()) return;
    // Kept before drawing, so that Reset Range has this spectrum to draw again once the run has
    // ended. One that arrives while a finished run is shown does not get here and cannot replace
    // it.
    m_lastFft = fftData;
    m_lastMaxFreq = maxFreq;
    netlib::skipFailure([&] { PlotFFT(fftData, maxFreq); });
}

// Draws the spectrum's lower half in one graph and the target bucket with its two neighbours in
// the other. With 1001 values, m is 1000; at a maxFreq of 10000 a bucket is 10 Hz wide, so a
// target of 252 Hz gives 25.2 and bucket 25. The small graph then plots buckets 24 to 26 on an
// axis from 240 to 260 Hz.
void frmAccEnhMonitor::PlotFFT(const std::vector<double>& fftData, double maxFreq) {
    const long m = static_cast<long>(fftData.size()) - 1;
    // Fewer than three values give no spectrum to draw, and the negated comparison also turns away
    // a maxFreq that is not a number.
    if (m < 2 || !(maxFreq > 0)) return;
    double peak = -1e99, bestValue = 0;
    long bestIndex = 0;
    const double w = maxFreq / static_cast<double>(m);
    double target = 0;
    if (procedure() && procedure()->TargetFreq()) target = procedure()->TargetFreq()->Value()->DblValue();
    const long t = toLong(target / w);

    GraphFFT->ClearTraces();
    GraphFFT->AddTrace();
    GraphFFT->setTraceColour(kTraceColour);
    GraphFFT->setTraceWidth(1);
    const long h = toLong(m / 2.0);
    // Bucket 0, the constant part, is left out of the trace and of the peak search.
    for (long k = 1; k <= h; ++k) {
        const double v = fftData[static_cast<std::size_t>(k)];
        GraphFFT->PlotPoint(k * w, v, static_cast<std::int16_t>(GraphFFT->CurrentTrace()));
        peak = calib::Max(peak, v);
        // Strictly greater, so the lowest of several equal buckets wins. If no bucket is above 0,
        // bestIndex stays 0 and the peak frequency shows as 0 Hz.
        if (v > bestValue) {
            bestIndex = k;
            bestValue = v;
        }
    }
    m_range = calib::Max(m_range, peak);
    GraphFFT->SetAxisRanges(0.0, maxFreq / 2, 0.0, m_range);
    GraphFFT->Refresh();
    if (m_maxPeakFreq)
        netlib::skipFailure([&] { m_maxPeakFreq->DisplayNumber()->setDblValue(bestIndex * w); });

    TargetGraphFFT->ClearTraces();
    TargetGraphFFT->AddTrace();
    TargetGraphFFT->setTraceColour(kTraceColour);
    TargetGraphFFT->setTraceWidth(1);
    // The window is clipped to the buckets drawn above. Target 0 gives t = 0, so first and last
    // are both 1 and one point appears; a target well beyond half of maxFreq makes first larger
    // than last and the trace stays empty.
    const long last = toLong(calib::Min(static_cast<double>(t + 1), m / 2.0));
    const long first = toLong(calib::Max(static_cast<double>(t - 1), 1.0));
    for (long k = first; k <= last; ++k) {
        const double v = fftData[static_cast<std::size_t>(k)];
        TargetGraphFFT->PlotPoint(k * w, v, static_cast<std::int16_t>(TargetGraphFFT->CurrentTrace()));
        // These buckets were already part of the peak search above, so both graphs end up with the
        // same top.
        m_range = calib::Max(m_range, v);
    }
    TargetGraphFFT->SetAxisRanges(t * w - w, t * w + w, 0.0, m_range);
    TargetGraphFFT->Refresh();
}

} // namespace halvane
