#pragma once
// The tuning document as the tuner writes it: the node's present values into the
// attributes of the tuning element (matched by its parameter name without blanks,
// each value rounded to two decimals, halves to even: the torque bias 0.3982 A is
// kept as 0.4 there), the last run's result as the tuning wizard's last page shows it
// (with each gain it changed as the windows show it: "0.398 A"), and
// the motor's torque-gain table presented as value numbers 301 to 336 of a value
// writer: 301-310 Kii, 311-320 Kip and 327-336 Kr of rows 0 to 9 (321-326 are not
// used).

#include <QtCore/QObject>

namespace netlib {
class ValueObj;
class XmlValueWriter;
} // namespace netlib

namespace halvane {

class TuneResult;
class TunerBinding;

class TuningXml : public QObject {
    Q_OBJECT
public:
    explicit TuningXml(TunerBinding& binding, QObject* parent = nullptr);
    ~TuningXml() override;

    /// Writes the node's values into the tuning element, with the result of the last tuning
    /// run when it got to its end (what the wizard's last page shows of it: the gains whose
    /// shown value changed, before and after, raw and as the windows show them; its steps with
    /// which way they went; why the step with the gains before was not taken; the verdict and
    /// the advice; else the document keeps the result it holds, also one read at start), and
    /// saves the document. Errors (no document, a failed save) reach the caller.
    void SaveTuningToXMLFile(const TuneResult& result);
    /// The writer of the table cells (its values are made on first use).
    netlib::XmlValueWriter& valueWriter() const { return *m_writer; }

    /// v rounded to two decimals, halves to even (0.125 gives 0.12).
    static double roundCents(double v);
    /// The table column and row of a value number; false for a number outside the blocks.
    enum class Column { Kii, Kip, Kr };
    static bool cellOf(int number, Column& column, int& row);

private:
    void m_xmlWriter_BaseValueChanged1(netlib::ValueObj* v, bool& processed, int& errCode, QString& errMsg);
    void m_xmlWriter_InitializeValue(netlib::ValueObj* v, bool& processed, double& initialValue);

    TunerBinding& m_binding;
    netlib::XmlValueWriter* m_writer;
};

} // namespace halvane
