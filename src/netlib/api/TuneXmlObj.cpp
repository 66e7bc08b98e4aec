/*
 * Holds a tuning document in memory between one load and any number of saves. The constructor
 * parses the document's file or, when that is missing or refused, takes the shipped entries. The
 * table calls all work on the entry picked by SelectMotor, so a successful selection has to come
 * before rows or base gains are read or written, and BeginTrqTable before rows can be added. Edits
 * stay in memory until SaveTuningXml writes the whole document through the file worker, which also
 * carries out the constructor's set-aside of a damaged file.
 */
#include "netlib/api/TuneXmlObj.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/TuneXmlElement.h"
#include "platform/DamagedFile.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <cerrno>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <cmath>
#include <mutex>

namespace netlib {

namespace {

/// Version 2 adds <TuneResult>; version 1 documents are read as they are.
constexpr int kFormatVersion = 2;
constexpr int kOldestVersion = 1;

QString source(const char* member) {
    return QStringLiteral("TuneXmlObj:%1").arg(QLatin1String(member));
}

// Clears ok on failure but never sets it, so several reads can share one flag and a single bad
// value is enough to refuse the element. A missing attribute reads as empty text and fails the
// conversion; the finite check also refuses "nan" and "inf".
double numberAttr(const QXmlStreamAttributes& a, const char* name, bool& ok) {
    bool good = false;
    const double v = a.value(QLatin1String(name)).toDouble(&good);
    if (!good || !std::isfinite(v)) ok = false;
    return v;
}

} // namespace

// Owned jointly by the object and the queued set-aside, so it outlives whichever ends first. The
// mutex is needed because the job replaces the text on the worker while loadNote may be reading
// it.
struct TuneXmlObj::LoadNote {
    mutable std::mutex mutex;
    QString text;
};

TuneXmlObj::TuneXmlObj(const TuneXmlSource* src, const QString& path, QObject* parent)
    : NetObject(parent), m_path(path), m_element(std::make_unique<TuneXmlElement>()),
      m_loadNote(std::make_shared<LoadNote>()) {
    QString why;
    if (QFileInfo(m_path).isFile()) {
        if (loadFile(why)) return;
        // Keep the damaged file for a look, start from what the library ships. Set aside on the file
        // worker that saves the document, before any later save of it (the object may be made inside
        // a network tick); the note says so until then. Set aside as every damaged file the program
        // reads (platform::DamagedFile): under a name of its own, never over one kept before. A rename
        // refused keeps it in place (the next save replaces it).
        m_loadNote->text = QStringLiteral("%1: %2; being kept aside").arg(m_path, why);
        // The job captures the shared note and copies of the texts, not this, so it can still run
        // after the object is gone. The first text above is set without the lock because no other
        // thread has the note before the job is queued.
        platform::FileWorker::runLater([note = m_loadNote, path = m_path, why] {
            QString text;
            if (!QFileInfo(path).isFile()) {
                // A set-aside queued before this one (another object on the same damaged file) took it.
                text = QStringLiteral("%1: %2; already kept aside").arg(path, why);
            } else {
                int error = 0;
                const QString aside = platform::DamagedFile::keepAsideHere(path, &error);
                text = !aside.isEmpty() ? QStringLiteral("%1: %2; kept as %3").arg(path, why, aside)
                                        : QStringLiteral("%1: %2; it could not be kept aside (%3)")
                                              .arg(path, why, platform::errorText(error));
            }
            // The lock is taken only after the rename, so a slow disk does not hold up a caller of
            // loadNote.
            const std::lock_guard<std::mutex> lock(note->mutex);
            note->text = text;
        });
    }
    // Reached without a file as well as after a refused one. A refused load has changed no member,
    // so nothing half read mixes with the shipped entries.
    loadShipped(src);
}

QString TuneXmlObj::loadNote() const {
    const std::lock_guard<std::mutex> lock(m_loadNote->mutex);
    return m_loadNote->text;
}

TuneXmlObj::~TuneXmlObj() = default;

// Each shipped tuning name gets the text "0", so the element lists every name before a value has
// been saved. Without a source both the tables and the element stay empty.
void TuneXmlObj::loadShipped(const TuneXmlSource* src) {
    m_tables.clear();
    m_element->clear();
    m_selected = -1;
    if (!src) return;
    m_tables = src->shippedTables();
    for (const QString& name : src->tuningAttributeNames())
        m_element->setAttributeText(name, QStringLiteral("0"));
}

// Parses into locals and hands them to the members only at the end, so each false return leaves
// the object as it was, with the reason in why. Only start elements are looked at; the flags below
// stand in for the nesting.
bool TuneXmlObj::loadFile(QString& why) {
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly)) {
        why = f.errorString();
        return false;
    }
    QXmlStreamReader x(&f);
    QList<TrqTableEntry> tables;
    QList<QPair<QString, QString>> attributes;
    TuneXmlResult result;
    // inTable and inResult say whether a Row, or a Gain or Step, may come now. values and
    // hadResult stay set once raised, so a second TuningValues or TuneResult falls through to the
    // last branch and is refused.
    bool ok = true, root = false, inTable = false, values = false, inResult = false, hadResult = false;
    while (ok && !x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        const auto name = x.name();
        const QXmlStreamAttributes a = x.attributes();
        if (!root) {
            root = true;
            // A missing or unreadable version converts to 0, which is below the oldest version and
            // so refused along with other numbers out of range.
            const int version = a.value(QLatin1String("version")).toInt();
            if (name != QLatin1String("Tuning") || version < kOldestVersion || version > kFormatVersion) {
                why = QStringLiteral("not a tuning document of version %1 to %2").arg(kOldestVersion).arg(kFormatVersion);
                return false;
            }
        } else if (name == QLatin1String("Motor")) {
            TrqTableEntry e;
            e.key = a.value(QLatin1String("key")).toString();
            // Keys must be present and unique: SelectMotor stops at the first match, so a second
            // entry with the same key could never be reached.
            if (e.key.isEmpty()) ok = false;
            for (const auto& t : tables)
                if (t.key == e.key) ok = false;
            tables.append(e);
            // A new motor closes the table before it, so a Row that comes ahead of this motor's
            // own TrqTable is refused instead of landing in the wrong place.
            inTable = inResult = false;
        } else if (name == QLatin1String("TrqTable") && !tables.isEmpty()) {
            // The branch condition has made sure that there is a motor, since last() must not be
            // called on an empty list.
            tables.last().baseKip = numberAttr(a, "baseKip", ok);
            tables.last().baseKii = numberAttr(a, "baseKii", ok);
            inTable = true;
        } else if (name == QLatin1String("Row") && inTable) {
            TrqTableRow r;
            r.kip = numberAttr(a, "kip", ok);
            r.kii = numberAttr(a, "kii", ok);
            r.kr = numberAttr(a, "kr", ok);
            tables.last().rows.append(r);
        } else if (name == QLatin1String("TuneResult") && !hadResult) {
            // The text attributes may be missing and then read as empty, which matches
            // SaveTuningXml leaving empty texts out.
            hadResult = inResult = true;
            inTable = false;
            result.beforeFailure = a.value(QLatin1String("beforeFailure")).toString();
            result.verdict = a.value(QLatin1String("verdict")).toString();
            result.verdictText = a.value(QLatin1String("verdictText")).toString();
            result.advice = a.value(QLatin1String("advice")).toString();
        } else if (name == QLatin1String("Gain") && inResult) {
            TuneXmlResult::Gain g;
            // toInt overwrites ok instead of only clearing it. That loses nothing here, because
            // the loop body starts with ok true and this is the first check; keep it ahead of the
            // numberAttr calls.
            g.param = a.value(QLatin1String("param")).toInt(&ok);
            g.name = a.value(QLatin1String("name")).toString();
            if (g.param <= 0) ok = false;
            g.before = numberAttr(a, "before", ok);
            g.after = numberAttr(a, "after", ok);
            g.beforeText = a.value(QLatin1String("beforeText")).toString();
            g.afterText = a.value(QLatin1String("afterText")).toString();
            result.gains.append(g);
        } else if (name == QLatin1String("Step") && inResult) {
            TuneXmlResult::Step st;
            st.which = a.value(QLatin1String("which")).toString();
            if (st.which != QLatin1String("before") && st.which != QLatin1String("after")) ok = false;
            st.overshootPct = numberAttr(a, "overshootPct", ok);
            st.settlingMs = numberAttr(a, "settlingMs", ok);
            const auto settled = a.value(QLatin1String("settled"));
            if (settled != QLatin1String("1") && settled != QLatin1String("0")) ok = false;
            st.settled = settled == QLatin1String("1");
            if (a.hasAttribute(QLatin1String("counts"))) st.counts = a.value(QLatin1String("counts")).toInt(&ok);
            st.direction = a.value(QLatin1String("direction")).toString();
            result.steps.append(st);
        } else if (name == QLatin1String("TuningValues") && !values) {
            inResult = false;
            values = true;
            // A value is known by its local name: a prefix ("p:Kv") is the writer's and is not
            // kept, since the document is written back without its namespace declarations.
            for (const auto& at : a) {
                const QString local = at.name().toString();
                // "Kv" and "p:Kv" are different names to the XML reader but the same value here.
                // Without this check the later one would silently replace the earlier when the
                // element is filled.
                for (const auto& known : attributes)
                    if (known.first == local) {
                        ok = false;
                        why = QStringLiteral("the tuning value %1 is given twice at line %2")
                                  .arg(local)
                                  .arg(x.lineNumber());
                    }
                attributes.append({local, at.value().toString()});
            }
        } else {
            ok = false;
        }
        // A branch that has already given a more exact reason, such as the doubled tuning value,
        // keeps it.
        if (!ok && why.isEmpty())
            why = QStringLiteral("bad element <%1> at line %2").arg(name.toString()).arg(x.lineNumber());
    }
    // A file cut short ends the loop with a reader error even when each element before the cut was
    // good, so it is refused as a whole and not loaded in part.
    if (x.hasError()) {
        why = x.errorString();
        return false;
    }
    if (!ok || !root) {
        if (why.isEmpty()) why = QStringLiteral("empty document");
        return false;
    }
    // From here on nothing can refuse the document. The selection is dropped because an index into
    // the former tables would mean nothing in the new ones.
    m_tables = tables;
    m_result = result;
    m_element->clear();
    for (const auto& at : attributes)
        m_element->setAttributeText(at.first, at.second);
    m_selected = -1;
    return true;
}

// The document is built completely in memory first, so the worker gets finished bytes and does not
// touch the tables or the element.
void TuneXmlObj::SaveTuningXml() {
    QByteArray bytes;
    QXmlStreamWriter x(&bytes);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("Tuning"));
    // The current version is written whatever was read, so a version 1 document becomes version 2
    // with its first save.
    x.writeAttribute(QStringLiteral("version"), QString::number(kFormatVersion));
    for (const TrqTableEntry& e : m_tables) {
        x.writeStartElement(QStringLiteral("Motor"));
        x.writeAttribute(QStringLiteral("key"), e.key);
        x.writeStartElement(QStringLiteral("TrqTable"));
        x.writeAttribute(QStringLiteral("baseKip"), TuneXmlElement::numberText(e.baseKip));
        x.writeAttribute(QStringLiteral("baseKii"), TuneXmlElement::numberText(e.baseKii));
        for (const TrqTableRow& r : e.rows) {
            // writeEmptyElement takes the attributes that follow and needs no end call. The two
            // writeEndElement calls after the loop close TrqTable and Motor.
            x.writeEmptyElement(QStringLiteral("Row"));
            x.writeAttribute(QStringLiteral("kip"), TuneXmlElement::numberText(r.kip));
            x.writeAttribute(QStringLiteral("kii"), TuneXmlElement::numberText(r.kii));
            x.writeAttribute(QStringLiteral("kr"), TuneXmlElement::numberText(r.kr));
        }
        x.writeEndElement();
        x.writeEndElement();
    }
    x.writeEmptyElement(QStringLiteral("TuningValues"));
    for (const auto& a : m_element->attributes())
        x.writeAttribute(a.first, a.second);
    if (!m_result.empty()) {
        x.writeStartElement(QStringLiteral("TuneResult"));
        // Leaves out an attribute whose text is empty; loadFile reads the missing attribute back
        // as empty, so the round trip gives the same result.
        const auto optional = [&](const QString& name, const QString& text) {
            if (!text.isEmpty()) x.writeAttribute(name, text);
        };
        optional(QStringLiteral("verdict"), m_result.verdict);
        optional(QStringLiteral("verdictText"), m_result.verdictText);
        optional(QStringLiteral("advice"), m_result.advice);
        optional(QStringLiteral("beforeFailure"), m_result.beforeFailure);
        for (const TuneXmlResult::Gain& g : m_result.gains) {
            x.writeEmptyElement(QStringLiteral("Gain"));
            x.writeAttribute(QStringLiteral("param"), QString::number(g.param));
            x.writeAttribute(QStringLiteral("name"), g.name);
            x.writeAttribute(QStringLiteral("before"), TuneXmlElement::numberText(g.before));
            x.writeAttribute(QStringLiteral("after"), TuneXmlElement::numberText(g.after));
            optional(QStringLiteral("beforeText"), g.beforeText);
            optional(QStringLiteral("afterText"), g.afterText);
        }
        for (const TuneXmlResult::Step& st : m_result.steps) {
            x.writeEmptyElement(QStringLiteral("Step"));
            x.writeAttribute(QStringLiteral("which"), st.which);
            x.writeAttribute(QStringLiteral("overshootPct"), TuneXmlElement::numberText(st.overshootPct));
            x.writeAttribute(QStringLiteral("settlingMs"), TuneXmlElement::numberText(st.settlingMs));
            x.writeAttribute(QStringLiteral("settled"), st.settled ? QStringLiteral("1") : QStringLiteral("0"));
            // A count of 0 is left out, and loadFile then leaves the field at its default.
            if (st.counts != 0) x.writeAttribute(QStringLiteral("counts"), QString::number(st.counts));
            optional(QStringLiteral("direction"), st.direction);
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    // The job fills these through references into this frame, so the call has to wait for it; a
    // queued call such as runLater would not do here.
    int error = 0;
    QString why;
    bool written = false;
    // On the file worker while the GUI thread serves its events. The document's folder is the
    // program's log folder: made there when missing, its failure the reason given.
    platform::FileWorker::runWaiting([&, folder = QFileInfo(m_path).absolutePath()] {
        // The write is tried only once the folder is there, so after a folder failure error still
        // holds that cause.
        written = platform::makeFolder(folder, error, why) &&
                  platform::writeWhole(m_path, bytes, error, why, {.userFile = true});
    });
    if (!written)
        throw OutsideError(NetErrors::WriteFailed, source("SaveTuningXml"),
                           platform::notSavedText(m_path, error, platform::SavedTo::FixedPlace));
}

void TuneXmlObj::SelectMotor(const QString& key, bool& found) {
    found = false;
    for (int i = 0; i < m_tables.size(); ++i) {
        if (m_tables.at(i).key != key) continue;
        found = true;
        // Selecting the same motor again keeps a begun table open for more rows, while a change of
        // motor ends it. After BeginTrqTable on A, selecting B and then A again leaves A's rows
        // writable but adds no new ones.
        if (i != m_selected) m_begun = false;
        m_selected = i;
        return;
    }
}

QString TuneXmlObj::selectedMotor() const {
    return m_selected < 0 ? QString() : m_tables.at(m_selected).key;
}

// member only names the caller in the error. The pointer leads into m_tables, so use it at once
// and do not keep it across a change of the list.
TrqTableEntry* TuneXmlObj::selected(const char* member) {
    if (m_selected < 0)
        throw OutsideError(NetErrors::NotAvailable, source(member), QStringLiteral("No motor is selected"));
    return &m_tables[m_selected];
}

const TrqTableEntry* TuneXmlObj::selected(const char* member) const {
    if (m_selected < 0)
        throw OutsideError(NetErrors::NotAvailable, source(member), QStringLiteral("No motor is selected"));
    return &m_tables.at(m_selected);
}

// Reading never adds a row, not even after BeginTrqTable: in a new table row 0 raises until one of
// the setters has written it.
const TrqTableRow& TuneXmlObj::rowOf(const char* member, int row) const {
    const TrqTableEntry* e = selected(member);
    if (row < 0 || row >= e->rows.size())
        throw OutsideError(NetErrors::InvalidArgument, source(member),
                           QStringLiteral("The torque table of \"%1\" has no row %2").arg(e->key).arg(row));
    return e->rows.at(row);
}

TrqTableRow& TuneXmlObj::writableRow(const char* member, int row) {
    TrqTableEntry* e = selected(member);
    // Must come before the range check, which then finds the new row. With 3 rows in a begun
    // table, row 3 is added and row 5 raises. Whichever gain is set first creates the row; the
    // other two keep their defaults until they are written.
    if (m_begun && row == e->rows.size()) e->rows.append(TrqTableRow{});
    if (row < 0 || row >= e->rows.size())
        throw OutsideError(NetErrors::InvalidArgument, source(member),
                           QStringLiteral("The torque table of \"%1\" has no row %2").arg(e->key).arg(row));
    return e->rows[row];
}

// Gives 0 without a selection where the row getters raise, so a loop over the rows simply does
// nothing then.
double TuneXmlObj::TrqGainCount() const {
    return m_selected < 0 ? 0.0 : static_cast<double>(m_tables.at(m_selected).rows.size());
}

double TuneXmlObj::TrqTableKip(int row) const {
    return rowOf("TrqTableKip", row).kip;
}

double TuneXmlObj::TrqTableKii(int row) const {
    return rowOf("TrqTableKii", row).kii;
}

double TuneXmlObj::TrqTableKr(int row) const {
    return rowOf("TrqTableKr", row).kr;
}

void TuneXmlObj::setTrqTableKip(int row, double value) {
    writableRow("TrqTableKip", row).kip = value;
}

void TuneXmlObj::setTrqTableKii(int row, double value) {
    writableRow("TrqTableKii", row).kii = value;
}

void TuneXmlObj::setTrqTableKr(int row, double value) {
    writableRow("TrqTableKr", row).kr = value;
}

// Needs a selected motor but no begun table, as the base gains belong to the entry and not to a
// row.
void TuneXmlObj::setBaseKip(double value) {
    selected("BaseKip")->baseKip = value;
}

void TuneXmlObj::setBaseKii(double value) {
    selected("BaseKii")->baseKii = value;
}

double TuneXmlObj::baseKip() const {
    return selected("BaseKip")->baseKip;
}

double TuneXmlObj::baseKii() const {
    return selected("BaseKii")->baseKii;
}

// Only the rows go; the base gains stay until they are set. Without a selection this raises before
// m_begun changes. The old rows remain in the file until SaveTuningXml, and saving does not end
// the begun state.
void TuneXmlObj::BeginTrqTable() {
    selected("BeginTrqTable")->rows.clear();
    m_begun = true;
}

} // namespace netlib
