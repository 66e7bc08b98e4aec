/*
 * Keeps a tree of text settings in memory and copies it to an XML file in the background. Open
 * fills the tree from the file, or sets a damaged file aside and starts empty; the getters walk
 * the tree, while SetValue and RemoveKey change it, count the change in m_changes and hand
 * writeFile to the worker. m_treeMutex keeps the tree still while the worker turns it into text.
 * m_saved catches up with m_changes as writes succeed, which is how Flush knows whether the disk
 * is up to date. Open has to come before reading or changing a key.
 */
#include "netlib/api/XmlRegStore.h"

#include "platform/SaveGate.h"

#include "netlib/api/OutsideError.h"
#include "platform/DamagedFile.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/InterruptedSaves.h"
#include "platform/Folders.h"
#include "platform/SettingsNotice.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace netlib {

// No value and an empty value differ: the first is a key that only groups sub-keys, the second a
// stored empty text. Children keep the order they were added in, which is also their order in the
// file.
struct XmlRegStore::Node {
    std::optional<QString> value;
    std::vector<std::pair<QString, Node>> children;

    Node* child(const QString& name) {
        for (auto& c : children)
            if (c.first == name) return &c.second;
        return nullptr;
    }
    const Node* child(const QString& name) const { return const_cast<Node*>(this)->child(name); }
    // Adding a child can move its siblings in memory, so the reference holds only until the same
    // parent gains or loses a child. The callers only go down from it.
    Node& childOrNew(const QString& name) {
        if (Node* c = child(name)) return *c;
        children.emplace_back(name, Node{});
        return children.back().second;
    }
    bool empty() const { return !value && children.empty(); }
};

namespace {

// Written into the file and also the highest version Open accepts; a file with a higher number is
// handled as a damaged one.
constexpr int kFileVersion = 1;

/// The least time between two writes of the file: a setting that changes with every tick (a
/// slider, a motor driven from the keyboard) is written a few times a second, and its last value
/// once that time has passed.
constexpr std::chrono::milliseconds kLeastGap{300};

QString src(const char* member) {
    return QStringLiteral("XmlRegStore:") + QLatin1String(member);
}

// Returns at least one segment: "\FormLoc\\frmX" gives FormLoc and frmX, while an empty key or one
// made only of backslashes raises ErrBadKey.
QStringList segments(const QString& key, const char* member) {
    QStringList parts = key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        throw OutsideError(XmlRegStore::ErrBadKey, src(member),
                           QStringLiteral("The key \"%1\" names no setting").arg(key));
    return parts;
}

bool xmlSafe(const QString& s) {
    for (int i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        if (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') return false;
        if (c == 0xFFFE || c == 0xFFFF) return false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s.at(i + 1).unicode())) return false;
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        }
    }
    return true;
}

// A text holding only U+0001 goes out as value64 with the content AQ==. readText looks for the
// same pair of attribute names, so the two must change together.
void writeText(QXmlStreamWriter& w, const QString& attr, const QString& text) {
    if (xmlSafe(text))
        w.writeAttribute(attr, text);
    else
        w.writeAttribute(attr + QStringLiteral("64"), QString::fromLatin1(text.toUtf8().toBase64()));
}

void writeNode(QXmlStreamWriter& w, const QString& name, const XmlRegStore::Node& node) {
    w.writeStartElement(QStringLiteral("key"));
    writeText(w, QStringLiteral("name"), name);
    if (node.value) writeText(w, QStringLiteral("value"), *node.value);
    for (const auto& c : node.children)
        writeNode(w, c.first, c.second);
    w.writeEndElement();
}

// Gives nullopt only when neither form of the attribute is there; an empty attribute gives an
// empty text. The plain form wins if both are present.
std::optional<QString> readText(const QXmlStreamAttributes& a, const QString& attr) {
    if (a.hasAttribute(attr)) return a.value(attr).toString();
    const QString attr64 = attr + QStringLiteral("64");
    if (a.hasAttribute(attr64)) {
        const auto decoded = QByteArray::fromBase64Encoding(a.value(attr64).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // The sum is wrapped in QString because Open catches only QString: with QStringBuilder
        // switched on, the bare sum would be of another type and pass the handler by.
        if (!decoded) throw QString(QStringLiteral("bad Base64 in ") + attr64);
        return QString::fromUtf8(*decoded);
    }
    return std::nullopt;
}

// Keys of the store nest a few levels; a file nesting deeper than this is damaged (or made to
// exhaust the stack of this recursive reader) and is refused like any other damaged file.
constexpr int kMaxKeyDepth = 256;

// Reads the children of the current element into node; throws a text on any fault.
void readChildren(QXmlStreamReader& r, XmlRegStore::Node& node, int depth = 0) {
    // A key at level n calls this with depth n, so level 256 is still read and a key at level 257
    // is refused even without sub-keys.
    if (depth > kMaxKeyDepth)
        throw QStringLiteral("keys nested deeper than %1 levels at line %2").arg(kMaxKeyDepth).arg(r.lineNumber());
    // This gives false at the current element's end tag and on an error alike; the check after the
    // loop tells the two apart.
    while (r.readNextStartElement()) {
        if (r.name() != QLatin1String("key"))
            throw QStringLiteral("unexpected element <%1>").arg(r.name().toString());
        const QXmlStreamAttributes a = r.attributes();
        const std::optional<QString> name = readText(a, QStringLiteral("name"));
        if (!name || name->isEmpty() || name->contains(QLatin1Char('\\')))
            throw QStringLiteral("a key without a valid name at line %1").arg(r.lineNumber());
        // Two elements of one name under the same parent become one key: their sub-keys are joined
        // and the later value wins.
        XmlRegStore::Node& child = node.childOrNew(*name);
        if (std::optional<QString> value = readText(a, QStringLiteral("value")))
            child.value = std::move(value);
        readChildren(r, child, depth + 1);
    }
    if (r.hasError()) throw r.errorString();
}

// "..Drive/2" becomes "Drive_2": other characters turn into underscores first, then leading dots
// go. An empty title, or one of dots only, gives "Settings".
QString safeFileTitle(const QString& title) {
    QString name;
    for (QChar c : title)
        name += (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('-') ||
                 c == QLatin1Char('_') || c == QLatin1Char('.'))
                    ? c
                    : QLatin1Char('_');
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Settings") : name;
}

} // namespace

XmlRegStore::XmlRegStore()
    : m_root(std::make_unique<Node>()), m_worker(std::make_unique<platform::FileWorker>()) {
}

XmlRegStore::~XmlRegStore() {
    m_worker.reset(); // writes what waits, while the tree is still there
}

// Leaves the store open whatever it finds: a missing file gives an empty tree, a readable one its
// keys, and a fault an empty tree with a recovery note.
void XmlRegStore::Open(const QString& appTitle, const QString& folder) {
    // What the worker still has to write belongs to the file opened before.
    m_worker->flush();
    // Taken only after the flush: writeFile needs this mutex on the worker, so waiting for the
    // worker while holding it would never end.
    std::unique_lock<std::mutex> lock(m_treeMutex);
    const QString dir =
        folder.isEmpty() ? platform::Folders::userConfigFolder() + QStringLiteral("/Dalvor") : folder;
    m_title = appTitle;
    m_path = QDir(dir).filePath(safeFileTitle(appTitle) + QStringLiteral(".xml"));
    m_root = std::make_unique<Node>();
    m_recoveryNote.clear();
    m_damagedKeptAs.clear();
    m_readOnly = false;
    m_failed = false;
    m_changes = 0;
    m_saved = 0;
    m_open = true;

    QFile file(m_path);
    if (!file.exists()) return;
    QString fault;
    if (!file.open(QIODevice::ReadOnly)) {
        fault = file.errorString();
    } else {
        QXmlStreamReader r(&file);
        try {
            if (!r.readNextStartElement() || r.name() != QLatin1String("settings"))
                throw r.hasError() ? r.errorString() : QStringLiteral("no <settings> element");
            bool versionOk = false;
            const int version = r.attributes().value(QLatin1String("version")).toInt(&versionOk);
            if (!versionOk || version < 1 || version > kFileVersion)
                throw QStringLiteral("unknown file version");
            readChildren(r, *m_root);
            // readChildren stops at the end tag of the settings element, so the rest is read too;
            // otherwise broken content behind it would go unnoticed.
            r.readNext();
            while (!r.atEnd() && !r.hasError())
                r.readNext();
            if (r.hasError()) throw r.errorString();
        } catch (const QString& why) {
            // An empty text would pass for "no fault" at the check below, so it is replaced by a
            // word.
            fault = why.isEmpty() ? QStringLiteral("unreadable") : why;
        }
        file.close();
    }
    if (fault.isEmpty()) return;

    // Drops the keys read before the fault, so the store starts from defaults and not from half a
    // file.
    m_root = std::make_unique<Node>();
    // Set aside off the GUI thread (DamagedFile), the tree's lock not held while the event loop
    // serves meanwhile.
    lock.unlock();
    const QString aside = platform::DamagedFile::keepAside(m_path);
    lock.lock();
    if (!aside.isEmpty()) {
        m_damagedKeptAs = aside;
        m_recoveryNote = QStringLiteral("XmlRegStore.Open: settings file %1 is damaged (%2); moved to %3, "
                                        "starting with default settings")
                             .arg(m_path, fault, aside);
    } else {
        // Keep the damaged file where it is and write nothing over it.
        m_readOnly = true;
        m_damagedKeptAs = m_path;
        m_recoveryNote = QStringLiteral("XmlRegStore.Open: settings file %1 is damaged (%2) and cannot be "
                                        "moved aside; using default settings, changes are not saved")
                             .arg(m_path, fault);
    }
    platform::DebugOutput::write(m_recoveryNote);
}

void XmlRegStore::RemoveInterruptedSaves() {
    m_worker->post([path = FilePath()] { platform::InterruptedSaves::removeFor({path}); });
}

bool XmlRegStore::IsOpen() const {
    return m_open;
}
QString XmlRegStore::FilePath() const {
    return m_path;
}
QString XmlRegStore::RecoveryNote() const {
    return m_recoveryNote;
}

void XmlRegStore::requireOpen(const char* member) const {
    if (!m_open)
        throw OutsideError(ErrNotOpen, src(member), QStringLiteral("The settings store is not open"));
}

// Returns nullptr for a missing segment and creates none. No lock is taken, because only the GUI
// thread changes the tree and the worker just reads it. The pointer holds until the next change.
const XmlRegStore::Node* XmlRegStore::find(const QString& key, const char* member) const {
    requireOpen(member);
    const Node* node = m_root.get();
    for (const QString& s : segments(key, member)) {
        node = node->child(s);
        if (!node) return nullptr;
    }
    return node;
}

QString XmlRegStore::GetValue(const QString& key, const QString& defaultValue) const {
    const Node* node = find(key, "GetValue");
    return (node && node->value) ? *node->value : defaultValue;
}

double XmlRegStore::GetValueDbl(const QString& key, double defaultValue) const {
    const Node* node = find(key, "GetValueDbl");
    if (!node || !node->value) return defaultValue;
    if (const std::optional<double> v = parseNumber(*node->value)) return *v;
    return defaultValue;
}

qint32 XmlRegStore::GetValueLng(const QString& key, qint32 defaultValue) const {
    const Node* node = find(key, "GetValueLng");
    if (!node || !node->value) return defaultValue;
    const std::optional<double> v = parseNumber(*node->value);
    if (!v) return defaultValue;
    const double r = std::nearbyint(*v); // halves to the even neighbour
    // Checked after rounding: 2147483647.4 becomes 2147483647 and passes, 2147483647.5 becomes
    // 2147483648 and gives the default. NaN would slip through both comparisons, but parseNumber
    // has already refused it.
    if (r < std::numeric_limits<qint32>::min() || r > std::numeric_limits<qint32>::max()) return defaultValue;
    return static_cast<qint32>(r);
}

// The value is in memory before save runs, so it reads back even when save raises ErrWriteFailed.
void XmlRegStore::SetValue(const QString& key, const QString& value) {
    requireOpen("SetValue");
    const QStringList parts = segments(key, "SetValue");
    {
        const std::lock_guard<std::mutex> lock(m_treeMutex);
        Node* node = m_root.get();
        for (const QString& s : parts)
            node = &node->childOrNew(s);
        // An unchanged value causes no write, except after a failed one, where setting the same
        // value again is enough to retry.
        if (node->value && *node->value == value && !m_failed.load()) return;
        node->value = value;
        ++m_changes;
    }
    save("SetValue");
}

void XmlRegStore::RemoveKey(const QString& key) {
    requireOpen("RemoveKey");
    const QStringList parts = segments(key, "RemoveKey");
    std::unique_lock<std::mutex> lock(m_treeMutex);
    // path[0] is the root and path[i + 1] the node of parts[i], so the way back up finds each node
    // together with its parent.
    std::vector<Node*> path{m_root.get()};
    for (const QString& s : parts) {
        Node* next = path.back()->child(s);
        if (!next) return;
        path.push_back(next);
    }
    // Drop the key, then every ancestor left without value and sub-keys.
    for (int i = static_cast<int>(parts.size()) - 1; i >= 0; --i) {
        Node* parent = path[static_cast<size_t>(i)];
        const Node* child = path[static_cast<size_t>(i) + 1];
        // The named key goes with whatever it holds, so the first pass skips this test. After
        // "FormLoc\frmX\1" is removed, a frmX with a value of its own stays, and so does FormLoc.
        if (i != static_cast<int>(parts.size()) - 1 && !child->empty()) break;
        auto& list = parent->children;
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == parts[i]) {
                // Only this parent's list shifts. The nodes still to be visited lie above it, so
                // their pointers in path stay valid.
                list.erase(it);
                break;
            }
    }
    ++m_changes;
    lock.unlock();
    save("RemoveKey");
}

QByteArray XmlRegStore::fileText() const {
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("settings"));
    writeText(w, QStringLiteral("application"), m_title);
    w.writeAttribute(QStringLiteral("version"), QString::number(kFileVersion));
    for (const auto& c : m_root->children)
        writeNode(w, c.first, c.second);
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

void XmlRegStore::save(const char* member) {
    if (m_readOnly)
        throw OutsideError(ErrWriteFailed, src(member),
                           QStringLiteral("The settings file %1 could not be written: %2")
                               .arg(m_path, QStringLiteral("the damaged file in its place could not be moved aside")));
    // The file is written on the worker, a few times a second at most: the text is made there,
    // from the tree as it is then (the GUI thread changes it only under the lock).
    m_worker->postSnapshot(m_path, [this] { writeFile(); }, kLeastGap);
}

void XmlRegStore::writeFile() {
    QByteArray bytes;
    quint64 generation = 0;
    QString path;
    {
        // Text, change count and path are taken under one lock so that they belong together. The
        // disk write comes after its release, and changes made meanwhile raise m_changes past
        // generation.
        const std::lock_guard<std::mutex> lock(m_treeMutex);
        bytes = fileText();
        generation = m_changes;
        path = m_path;
    }
    if (m_saveGate && !m_saveGate->mayReplace(path)) {
        // Marked as failed without a notice, so that Flush or the next SetValue tries the write
        // again.
        m_failed = true;
        return; // interrupted before the file was replaced: the old file stays
    }
    int error = 0;
    QString why;
    if (!platform::writeWhole(path, bytes, error, why)) {
        m_failed = true;
        platform::SettingsNotice::failed(path, error);
        return;
    }
    m_failed = false;
    // Raises m_saved to generation but never lowers it: with generation 7, a 5 becomes 7 and an 8
    // stays. A failed exchange reloads saved before the next test.
    quint64 saved = m_saved.load();
    while (saved < generation && !m_saved.compare_exchange_weak(saved, generation)) {
    }
    platform::SettingsNotice::written(path);
}

bool XmlRegStore::Flush() {
    // Nothing is written for a closed or read-only store; the answer is true as long as no change
    // was counted.
    if (!m_open || m_readOnly) return m_saved.load() == m_changes;
    if (m_failed.load() || m_saved.load() != m_changes)
        m_worker->postSnapshot(m_path, [this] { writeFile(); });
    m_worker->flush();
    return !m_failed.load() && m_saved.load() == m_changes;
}

// Grouping is left out because parseNumber rejects it: under a German locale 1234.5 becomes
// "1234,5", not "1.234,5". The shortest form still reads back as the same double.
QString XmlRegStore::numberText(double value) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString XmlRegStore::numberText(qint32 value) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(value);
}

// Rejecting group separators keeps the two formats apart: under a German locale "1.234" fails the
// first try and reads as 1.234 in the C format, not as 1234.
std::optional<double> XmlRegStore::parseNumber(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    QLocale loc;
    loc.setNumberOptions(QLocale::RejectGroupSeparator);
    double v = loc.toDouble(t, &ok);
    if (!ok) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        v = c.toDouble(t, &ok);
    }
    // Texts such as "inf" and "nan" do convert, but count as no number, so callers get finite
    // values only.
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace netlib
