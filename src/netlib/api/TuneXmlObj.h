#pragma once
// The application's tuning document: per motor a torque-gain table (rows of the
// current-loop gains Kip, Kii and Kr by falling Kip, with the base Kip and Kii of
// the table) and one element whose attributes are saved tuning values.
//
// Format: <Tuning version="2"> with per motor <Motor key><TrqTable baseKip baseKii>
// and its <Row kip kii kr/>, then <TuningValues .../> and, when a tuning run's result
// was saved, <TuneResult verdict verdictText advice beforeFailure> (beforeFailure only
// when the step with the gains before was not taken: why) with <Gain param name
// before after beforeText afterText/> and <Step which overshootPct settlingMs
// settled counts direction/>. Version 1 (without <TuneResult>) is read too, and so is
// a version 2 document without the attributes the shown texts, the verdict and the
// direction came in later with.
//
// The document is read from its file when there is one, else it starts from the
// entries the library ships (TuneXmlSource). A damaged file is kept aside as
// every damaged file the program reads, "<file>.damaged-<date>-<time>" (never over
// one kept before: platform::DamagedFile; on the file worker, before any later save
// of the document), and the shipped entries are used. SaveTuningXml writes the whole
// document atomically (a failed save leaves the previous file as it was).
//
// Rows are addressed from 0. Reading or writing a row the selected table does not
// have raises, except that after BeginTrqTable (which starts a new, empty table for
// the selected motor) writing the row just past the last one adds it.

#include "netlib/api/NetObject.h"
#include "netlib/api/TuneXmlResult.h"
#include "netlib/api/TuneXmlSource.h"

#include <QtCore/QString>
#include <memory>

namespace netlib {

class TuneXmlElement;

class TuneXmlObj : public NetObject {
    Q_OBJECT
public:
    /// source gives the shipped entries (may be null: no tables); path is the document's file.
    TuneXmlObj(const TuneXmlSource* source, const QString& path, QObject* parent = nullptr);
    ~TuneXmlObj() override;
    QString typeName() const override { return QStringLiteral("TuneXmlObj"); }

    /// Torque-gain tables are available.
    bool TablesLoaded() const { return !m_tables.isEmpty(); }
    /// Selects the entry with that key; found false keeps the previous selection.
    void SelectMotor(const QString& key, bool& found);
    /// Key of the selected entry (empty when none is selected).
    QString selectedMotor() const;

    /// Rows of the selected table (0 when none is selected).
    double TrqGainCount() const;
    double TrqTableKip(int row) const;
    double TrqTableKii(int row) const;
    double TrqTableKr(int row) const;
    void setTrqTableKip(int row, double value);
    void setTrqTableKii(int row, double value);
    void setTrqTableKr(int row, double value);
    void setBaseKip(double value);
    void setBaseKii(double value);
    double baseKip() const;
    double baseKii() const;
    /// Starts a new table for the selected motor: its rows are written from 0 on.
    void BeginTrqTable();

    /// The element whose attributes hold the saved tuning values (stable).
    TuneXmlElement* TuningElement() const { return m_element.get(); }
    /// Writes the document to its file; raises when it cannot be written.
    void SaveTuningXml();
    /// What the last tuning run gave (empty: nothing; the document then has no <TuneResult>).
    const TuneXmlResult& tuneResult() const { return m_result; }
    void setTuneResult(const TuneXmlResult& result) { m_result = result; }

    QString path() const { return m_path; }
    /// What happened at load: empty, or why the file was not used and where it is kept. The damaged
    /// file is set aside on the file worker: until that has run the note says it is "being kept
    /// aside", then "kept as <file>.damaged-<date>-<time>" or why it "could not be kept aside".
    QString loadNote() const;

private:
    TrqTableEntry* selected(const char* member);
    const TrqTableEntry* selected(const char* member) const;
    const TrqTableRow& rowOf(const char* member, int row) const;
    TrqTableRow& writableRow(const char* member, int row);
    void loadShipped(const TuneXmlSource* source);
    bool loadFile(QString& why);

    QString m_path;
    QList<TrqTableEntry> m_tables;
    int m_selected = -1;
    bool m_begun = false;
    std::unique_ptr<TuneXmlElement> m_element;
    TuneXmlResult m_result;
    struct LoadNote;
    std::shared_ptr<LoadNote> m_loadNote; // shared with the set-aside queued on the file worker
};

} // namespace netlib
