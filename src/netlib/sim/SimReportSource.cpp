/*
 * Builds the report objects of one simulated node once, in the constructor, and hands them out as
 * plain pointers that this object keeps owning. The input limit choices exist for every node,
 * while the setup texts, line setup, text block and history are made only for node type 95 and
 * stay null otherwise. Most of the content is fixed text; the parameters and the summary come from
 * the node, which is held as a raw pointer and so must outlive this object. Reachability is
 * checked when a report is asked for, not while it is built.
 */
#include "netlib/sim/SimReportSource.h"

#include "netlib/api/ErrorCodeObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LineSetupObj.h"
#include "netlib/api/SetupTextObj.h"
#include "netlib/api/TextBlockObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

namespace netlib::sim {

namespace {

// Feature bits of the Brixel class: command input, feedback output, analog
// filter, Quellor, step-input and encoder filters, the three foldbacks, the
// sensor check and the velocity estimator.
constexpr std::int32_t kBrixelFeatures = 0x70 | 0x80 | 0xC00 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                                         0x10000000 | 0x20000000;

} // namespace

SimReportSource::SimReportSource(SimNode* node) : m_node(node) {
    const char* const limits[] = {"No Limit", "500 kHz", "250 kHz", "100 kHz"};
    // The list holds raw pointers into m_items. Growing the vector moves only the unique_ptrs, so
    // pointers already appended stay valid. The default choice 1 is "500 kHz", both by position
    // and by number.
    for (int i = 0; i < 4; ++i) {
        m_items.push_back(std::make_unique<ValNumObj>(i, QString::fromLatin1(limits[i])));
        m_limitChoices.append(m_items.back().get(), m_items.back()->ItemName());
    }
    // Leaving here keeps the remaining pointers null, which is how the getters report that a node
    // has no such object.
    if (node->setup().nodeType != 95) return;

    m_setupText = std::make_unique<SetupTextObj>();
    SetupTextObj& st = *m_setupText;
    st.setFeatureMask(kBrixelFeatures);
    // Takes the parameter object itself rather than a number read from it, as does setLineParam
    // below.
    st.setConfigRegister(node->param(168));
    st.setInvertSensors(false);
    st.setIgnoreSensorsOnReset(true);
    st.setVelocityEstimator(2);
    st.setText(QStringLiteral("CommandInputModeText"), QStringLiteral("Step and Direction"));
    st.setText(QStringLiteral("HlfbText"), QStringLiteral("ASG-Position"));
    st.setText(QStringLiteral("AnalogFilterText"), QStringLiteral("2 ms"));
    st.setText(QStringLiteral("MotorTypeText"), QStringLiteral("Brushless"));
    st.setText(QStringLiteral("MotorTypeText"), QStringLiteral("Brushless servo, 8 poles"), 1);
    st.setText(QStringLiteral("BadSequenceText"), QStringLiteral("Enabled"));
    st.setText(QStringLiteral("SensorCheckText"), QStringLiteral("At power-up"));
    st.setText(QStringLiteral("QuellorText"), QStringLiteral("Normal"));
    st.setText(QStringLiteral("QuellorText"), QStringLiteral("Normal (vibration suppression on)"), 1);
    st.setText(QStringLiteral("HardStopFoldbackText"), QStringLiteral("40% after 100 ms"));
    st.setText(QStringLiteral("MoveDoneFoldbackText"), QStringLiteral("Off"));
    st.setText(QStringLiteral("ModeLineFoldbackText"), QStringLiteral("25% while the mode line is high"));
    st.setText(QStringLiteral("PositionRecoveryText"), QStringLiteral("Off"));
    st.setText(QStringLiteral("LimitSwitchModeText"), QStringLiteral("Stop abruptly"));
    st.setText(QStringLiteral("StepInputFilterText"), QStringLiteral("1 us"));
    st.setText(QStringLiteral("EncoderFilterText"), QStringLiteral("Medium"));
    st.setText(QStringLiteral("VectorLockText"), QStringLiteral("Automatic"));

    m_lineSetup = std::make_unique<LineSetupObj>();
    m_lineSetup->setLineParam(node->param(171));
    m_lineSetup->setReadyLineFormatText(QStringLiteral("Active high"));
    m_lineSetup->setModeLineText(0, QStringLiteral("None"));
    m_lineSetup->setModeLineText(1, QStringLiteral("Torque limit"));
    m_lineSetup->setModeLineText(2, QStringLiteral("Stop"));
    m_lineSetup->setModeLineCode(1);

    // The function reads both parameters anew on each call, and an unreachable node makes it throw
    // at that moment. It captures the node, not this object.
    m_textBlock = std::make_unique<TextBlockObj>([node]() {
        node->throwIfUnreachable("TextBlock");
        const auto reg = [node](int n) {
            const ValueObj* v = node->param(n);
            // Pads to eight hex digits: a raw value of 0x2A gives "0000002A", and a missing
            // parameter gives "00000000".
            return QStringLiteral("%1").arg(static_cast<qulonglong>(v ? v->raw() : 0), 8, 16, QLatin1Char('0')).toUpper();
        };
        return QStringLiteral("Alerts   %1\r\nWarnings %2").arg(reg(175), reg(178));
    });

    // The history: logged codes (newest first) and one flagged field.
    for (const char* text : {"0x0043 Tracking error limit exceeded", "0x0012 Bus voltage low",
                             "0x0007 Over-temperature"})
        m_codes.push_back(std::make_unique<ErrorCodeObj>(QString::fromLatin1(text)));
    m_historyFlags = std::make_unique<ValueObj>();
    m_historyFlags->setParamName(QStringLiteral("HistoryFlags"));
    m_historyFlags->setDescription(QStringLiteral("Exception History Flags"));
    FieldObj* flag = m_historyFlags->addField(QStringLiteral("Power Cycled - logic supply"), 0, 1,
                                              QStringLiteral("since the last clear"));
    flag->setHighlight(false);
    // The list points at objects held through m_codes and m_historyFlags. Both are declared before
    // m_history in the class, so the list is destroyed first. The flag sits between the second and
    // third codes.
    m_history = std::make_unique<NetList<NetObject>>();
    m_history->append(m_codes[0].get());
    m_history->append(m_codes[1].get());
    m_history->append(flag);
    m_history->append(m_codes[2].get());
}

// Defined here because the header only forward-declares ErrorCodeObj and ValueObj, and unique_ptr
// needs the complete types to delete them.
SimReportSource::~SimReportSource() = default;

// Without a setup object this returns null and skips the check, so it does not throw even when the
// node is unreachable.
SetupTextObj* SimReportSource::setupText() const {
    if (m_setupText) m_node->throwIfUnreachable("SetupText");
    return m_setupText.get();
}

LineSetupObj* SimReportSource::lineSetup() const {
    if (m_lineSetup) m_node->throwIfUnreachable("LineSetup");
    return m_lineSetup.get();
}

// Makes no reachability check of its own, since the function given to the text block does that
// when it runs.
TextBlockObj* SimReportSource::textBlock() const {
    return m_textBlock.get();
}

const NetList<NetObject>* SimReportSource::exceptionHistory() const {
    if (m_history) m_node->throwIfUnreachable("ExceptionHistory");
    return m_history.get();
}

QString SimReportSource::modeLineActionText() const {
    return QStringLiteral("None");
}

// Works for every node type, so the reachability check is unconditional.
QString SimReportSource::summaryText() const {
    m_node->throwIfUnreachable("SummaryText");
    const NodeSpec& node = m_node->setup();
    return QStringLiteral("Motor %1, node %2, firmware %3 (%4)")
        .arg(node.modelText)
        .arg(m_node->address())
        .arg(Scenario::firmwareText(node.firmware), node.firmwareChip);
}

} // namespace netlib::sim
