/*
 * Keeps the tuning XML document in step with the node and the tuner. SaveTuningToXMLFile() copies
 * parameter values into the attributes the document already has, adds the result of a complete run
 * and saves. The two writer handlers serve the torque table: cellOf() turns a parameter number
 * into a column and row, one handler stores a changed value there, and the other supplies a first
 * value from there.
 */
#include "halvane/tuner/TuningXml.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TuneVerdict.h"
#include "halvane/tuner/TunerBinding.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlValueWriter.h"

#include <cmath>

namespace halvane {

TuningXml::TuningXml(TunerBinding& binding, QObject* parent)
    : QObject(parent), m_binding(binding), m_writer(new netlib::XmlValueWriter(this)) {
    connect(m_writer, &netlib::XmlValueWriter::BaseValueChanged1, this,
            &TuningXml::m_xmlWriter_BaseValueChanged1);
    connect(m_writer, &netlib::XmlValueWriter::InitializeValue, this,
            &TuningXml::m_xmlWriter_InitializeValue);
}

TuningXml::~TuningXml() = default;

// Rounds to two decimals, with halves to the even digit: 1.234 gives 1.23, and 0.125 becomes 12.5,
// then 12, then 0.12.
double TuningXml::roundCents(double v) {
    return std::nearbyint(v * 100.0) / 100.0;
}

// Each column has ten consecutive numbers for the rows 0 to 9: 314 is row 3 of Kip and 336 is row
// 9 of Kr. For other numbers column and row stay untouched, so callers must test the result before
// they use them.
bool TuningXml::cellOf(int number, Column& column, int& row) {
    if (number >= 301 && number <= 310) {
        column = Column::Kii;
        row = number - 301;
    } else if (number >= 311 && number <= 320) {
        column = Column::Kip;
        row = number - 311;
    } else if (number >= 327 && number <= 336) {
        column = Column::Kr;
        row = number - 327;
    } else {
        return false;
    }
    return true;
}

void TuningXml::SaveTuningToXMLFile(const TuneResult& result) {
    netlib::TuneXmlObj& xml = need(m_binding.tuneXml());
    netlib::PhysDriveObj& node = need(m_binding.node());
    netlib::TuneXmlElement& element = need(xml.TuningElement());
    const int n = element.attributeCount();
    for (int k = 0; k < n; ++k) {
        const QString name = element.attributeBaseName(k);
        for (netlib::ValueObj* v : node.ParamsByName()) {
            // Attribute names carry no blanks, so they are taken out of the parameter name before
            // comparing. The first match is used, and an attribute without a matching parameter
            // keeps its old value.
            if (QString(v->ParamName()).remove(QLatin1Char(' ')) != name) continue;
            element.setAttribute(name, roundCents(v->Value()->DblValue()));
            break;
        }
    }
    // A run that got to its end replaces the result the document holds; without one (a program
    // started since, or a run that ended early) the document keeps the last run's result.
    if (result.complete()) {
        const TuneVerdict shown(result, &node);
        netlib::TuneXmlResult saved;
        for (const TuneVerdict::ShownGain& g : shown.changedGains())
            saved.gains.append({g.param, g.name, g.before, g.after, g.beforeText, g.afterText});
        // Pointers to the two steps avoid copying them. A step that was not taken gets no entry,
        // so the list may hold none, one or both, told apart by their name.
        for (const auto& [which, step] : {std::pair{"before", &result.before}, std::pair{"after", &result.after}})
            if (step->taken)
                saved.steps.append({QString::fromLatin1(which), step->overshootPct, step->settlingMs, step->settled,
                                    step->stepCounts, TuneVerdict::directionText(step->stepCounts)});
        if (!result.before.taken) saved.beforeFailure = result.beforeFailure;
        saved.verdict = TuneVerdict::verdictName(shown.verdict());
        saved.verdictText = shown.verdictLine();
        saved.advice = shown.adviceLine();
        xml.setTuneResult(saved);
    }
    xml.SaveTuningXml();
}

void TuningXml::m_xmlWriter_BaseValueChanged1(netlib::ValueObj* v, bool&, int&, QString&) {
    Column column;
    int row = 0;
    // Tested before the document is asked for, so a change to a parameter outside the table does
    // not need one. The writer's three reference arguments are left as they came.
    if (!v || !cellOf(v->Number(), column, row)) return;
    netlib::TuneXmlObj& xml = need(m_binding.tuneXml());
    const double value = v->Value()->DblValue();
    switch (column) {
    case Column::Kii:
        xml.setTrqTableKii(row, value);
        break;
    case Column::Kip:
        xml.setTrqTableKip(row, value);
        break;
    case Column::Kr:
        xml.setTrqTableKr(row, value);
        break;
    }
}

void TuningXml::m_xmlWriter_InitializeValue(netlib::ValueObj* v, bool& processed, double& initialValue) {
    netlib::TuneXmlObj* xml = m_binding.tuneXml();
    try {
        Column column;
        int row = 0;
        // Without a document, or for a parameter outside the table, initialValue keeps what the
        // writer passed in.
        if (v && xml && cellOf(v->Number(), column, row)) {
            switch (column) {
            case Column::Kii:
                initialValue = xml->TrqTableKii(row);
                break;
            case Column::Kip:
                initialValue = xml->TrqTableKip(row);
                break;
            case Column::Kr:
                initialValue = xml->TrqTableKr(row);
                break;
            }
        }
    } catch (...) {
        // a row the table lacks leaves the first value as it came
        DebuggingFlags::DebugTrace(QStringLiteral("TuningXml.InitializeValue err=") +
                                       netlib::currentFailureDescription(),
                                   -1);
    }
    // Runs after a failed read too, and depends on the tables being loaded rather than on the
    // cell: with loaded tables, processed becomes true even when initialValue was not changed.
    // Without a document it becomes false.
    netlib::skipFailure([&] { processed = xml && xml->TablesLoaded(); });
}

} // namespace halvane
