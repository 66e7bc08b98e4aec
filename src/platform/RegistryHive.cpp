/*
 * Emulates the Windows registry functions over a tree of keys in memory, kept in two JSON files:
 * one for the user roots, one for the machine root. A function resolves its handle to a key,
 * checks the access and passes a change to changeUserStore, which saves at once, hands a copy to a
 * writer thread, or leaves the save to an open transaction. The shared state is the one Hive
 * object, loaded on first use. The writer thread works on copied roots and sets only the
 * userUnsaved flag. The machine root is read-only to these functions; installMachineValue writes
 * it.
 */
#include "platform/RegistryHive.h"

#include "platform/DamagedFile.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"
#include "platform/InterruptedSaves.h"
#include "platform/SaveGate.h"
#include "platform/SettingsNotice.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <utility>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace platform::winreg {

namespace Folders = platform::Folders;

namespace {

constexpr int RootCount = 7;
// The rights that allow a change. grant() refuses a request that holds one of them under a root
// outside the user store.
constexpr REGSAM WriteBits =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE_ACCESS | WRITE_DAC | WRITE_OWNER;
// Indexed by root number, which rootIndex() takes as the distance from HKEY_CLASSES_ROOT, so the
// order must follow the predefined handles. The names are also the member names under "roots" in
// the files: with another spelling here, loadStore() refuses the files already written.
const char* const RootNames[RootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER",     "HKEY_LOCAL_MACHINE",
                                          "HKEY_USERS",        "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG",
                                          "HKEY_DYN_DATA"};
constexpr int MachineRoot = 2;
const QString FileFormat = QStringLiteral("Halvane registry hive");
// loadStore() accepts this number alone. A file with another one counts as damaged, and a user
// file is then moved aside and the user roots start empty.
constexpr int FileVersion = 1;

// Which file keeps a root: the user file, the machine file or none (empty, read-only).
enum class Store { User, Machine, None };
// Roots 4 and 6 (HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA) stay the empty keys ensureLoaded()
// makes, since loadStore() refuses a file that names them. The remaining roots apart from the
// machine root share the user file.
Store storeOf(int root) {
    if (root == MachineRoot) return Store::Machine;
    if (root == 4 || root == 6) return Store::None;
    return Store::User;
}
bool writableRoot(int root) {
    return storeOf(root) == Store::User;
}

// A name is unique within its key, compared without letter case, and the empty name is the key's
// default value, which RegQueryValueA reads. The data is plain bytes; nothing checks it against
// the type when it is stored.
struct Value {
    QByteArray name;
    DWORD type = REG_NONE;
    QByteArray data;
};

struct Key {
    // Drawn from Hive::nextId and not saved in the file. A key deleted and made again under the
    // same name gets a new id, and that is how resolve() tells a handle of the old key from the
    // new one.
    quint64 id = 0;
    QByteArray name;
    QByteArray cls;
    qint64 written = 0; // file time
    // keyToJson() leaves a volatile key out together with everything below it, so it lasts until
    // the hive is loaded again.
    bool isVolatile = false;
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys; // ordered by folded name
};

// Holds a path and an id instead of a pointer to the key: restoreRoots() swaps the key objects
// when a change is undone, and a kept pointer would then dangle.
struct Handle {
    int root = 0;
    QList<QByteArray> path; // names as stored
    quint64 id = 0;
    REGSAM access = 0;
};

struct Hive {
    bool loaded = false;
    QString folder;
    std::unique_ptr<Key> roots[RootCount];
    std::map<HKEY, Handle> handles;
    // Grows with each handle given out and is not reset by reload(), so a handle from before a
    // reload is refused and does not name a newer key by chance.
    HKEY nextHandle = 0x100;
    quint64 nextId = 1;
    // The number of open transactions, nested ones included. Above zero a change stays in memory,
    // and the outermost commit writes the file.
    int batchDepth = 0;
    // The number of live WriteBehind objects. It counts only while no transaction is open, because
    // changeUserStore() looks at batchDepth first.
    int writeBehindDepth = 0;
    // Writes of the user file handed over by changes made in write-behind (made on first use).
    std::unique_ptr<FileWorker> writer;
    // The last write of the user file handed over failed: the hive holds changes the file lacks.
    std::atomic<bool> userUnsaved{false};
    // What the user is told of a user file that could not be read and was reset (empty: nothing).
    QString damagedMessage;
};

Hive& hive() {
    static Hive h;
    return h;
}

QString defaultFolder() {
    return Folders::userConfigFolder() + QStringLiteral("/Halvane");
}

// Upper-cases one Latin-1 byte without asking the locale: 0xE9 (é) becomes 0xC9 (É). 0xF7 is the
// division sign and no letter, and 0xFF (ÿ) has no capital in Latin-1, so both stay as they are.
char foldChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) return static_cast<char>(u - 32);
    return c;
}

QByteArray fold(const QByteArray& s) {
    QByteArray r = s;
    for (char& c : r)
        c = foldChar(c);
    return r;
}

bool sameName(const QByteArray& a, const QByteArray& b) {
    // Folding keeps the length, so different sizes settle the answer without making the two folded
    // copies.
    return a.size() == b.size() && fold(a) == fold(b);
}

qint64 nowFileTime() {
    const FILETIME ft = fileTimeFromDateTime(QDateTime::currentDateTimeUtc());
    return static_cast<qint64>((static_cast<quint64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Cuts the 64-bit count into the two 32-bit halves of a FILETIME. The casts to unsigned come first
// so that the shift brings in zeros.
FILETIME toFileTime(qint64 v) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<quint64>(v) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<quint64>(v) >> 32);
    return ft;
}

std::unique_ptr<Key> newKey(const QByteArray& name) {
    auto k = std::make_unique<Key>();
    k->id = hive().nextId++;
    k->name = name;
    k->written = nowFileTime();
    return k;
}

// Copies the ids as well. Handles find their key by path and id, so they still work after a clone
// has been put back by restoreRoots().
std::unique_ptr<Key> cloneKey(const Key& k) {
    auto c = std::make_unique<Key>();
    c->id = k.id;
    c->name = k.name;
    c->cls = k.cls;
    c->written = k.written;
    c->isVolatile = k.isVolatile;
    c->values = k.values;
    for (const auto& s : k.subkeys)
        c->subkeys.push_back(cloneKey(*s));
    return c;
}

Key* findSubkey(Key* parent, const QByteArray& name) {
    for (auto& s : parent->subkeys)
        if (sameName(s->name, name)) return s.get();
    return nullptr;
}

// Keeps the subkeys sorted by folded name, the order in which RegEnumKeyExA lists them: "beta"
// goes between "Alpha" and "Gamma", before the first name that folds to something greater. The
// caller has to rule out a subkey of the same name first, as nothing here does. The returned
// pointer stays good when the vector grows, since the vector holds pointers to the keys.
Key* insertSubkey(Key* parent, std::unique_ptr<Key> child) {
    const QByteArray f = fold(child->name);
    auto pos = std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                            [&](const std::unique_ptr<Key>& s) { return fold(s->name) > f; });
    Key* raw = child.get();
    parent->subkeys.insert(pos, std::move(child));
    return raw;
}

// The pointer leads into the vector itself, so it must not be used after a value has been added to
// or removed from the key.
Value* findValue(Key* key, const QByteArray& name) {
    for (auto& v : key->values)
        if (sameName(v.name, name)) return &v;
    return nullptr;
}

// ---- files ----------------------------------------------------------------

QJsonObject keyToJson(const Key& k) {
    QJsonObject o;
    // Latin-1 maps each byte to the character of the same number, so a name comes back from the
    // file byte for byte.
    o[QStringLiteral("name")] = QString::fromLatin1(k.name);
    if (!k.cls.isEmpty()) o[QStringLiteral("class")] = QString::fromLatin1(k.cls);
    // Written as text because a JSON number is read as a double, which is exact for whole numbers
    // up to 2^53 (about 9.0e15), while a present-day file time is above 1.3e17.
    o[QStringLiteral("written")] = QString::number(k.written);
    QJsonArray values;
    for (const auto& v : k.values) {
        QJsonObject vo;
        vo[QStringLiteral("name")] = QString::fromLatin1(v.name);
        // A DWORD can reach 4294967295, more than an int holds.
        vo[QStringLiteral("type")] = static_cast<qint64>(v.type);
        // Two hex digits a byte: the bytes 01 FF are written as "01ff".
        vo[QStringLiteral("data")] = QString::fromLatin1(v.data.toHex());
        values.append(vo);
    }
    o[QStringLiteral("values")] = values;
    QJsonArray keys;
    for (const auto& s : k.subkeys)
        if (!s->isVolatile) keys.append(keyToJson(*s));
    o[QStringLiteral("keys")] = keys;
    return o;
}

// A wider character would be lost in toLatin1(), and two different names in the file could then
// become one.
bool isLatin1(const QString& s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// Reads one key; false when the object is not a well-formed key.
bool keyFromJson(const QJsonObject& o, Key& k, int depth) {
    // The root is depth 0, so a key may lie up to MaxKeyDepth names below it, the same limit
    // RegCreateKeyExA applies. It also bounds the recursion on a file nested too deep.
    if (depth > MaxKeyDepth) return false;
    const QJsonValue name = o.value(QStringLiteral("name"));
    const QJsonValue cls = o.value(QStringLiteral("class"));
    const QJsonValue written = o.value(QStringLiteral("written"));
    const QJsonValue values = o.value(QStringLiteral("values"));
    const QJsonValue keys = o.value(QStringLiteral("keys"));
    // "class" alone may be missing, since keyToJson() leaves it out when it is empty. After a
    // false the key may be half filled; loadStore() drops the whole tree it belongs to.
    if (!name.isString() || !isLatin1(name.toString()) || !(cls.isUndefined() || cls.isString()) ||
        !written.isString() || !values.isArray() || !keys.isArray())
        return false;
    bool ok = false;
    k.id = hive().nextId++;
    k.name = name.toString().toLatin1();
    k.cls = cls.toString().toLatin1();
    k.written = written.toString().toLongLong(&ok);
    if (!ok) return false;
    for (const QJsonValue& vv : values.toArray()) {
        const QJsonObject vo = vv.toObject();
        const QJsonValue vn = vo.value(QStringLiteral("name"));
        const QJsonValue vt = vo.value(QStringLiteral("type"));
        const QJsonValue vd = vo.value(QStringLiteral("data"));
        if (!vv.isObject() || !vn.isString() || !isLatin1(vn.toString()) || !vt.isDouble() || !vd.isString())
            return false;
        const QString hex = vd.toString();
        // fromHex() skips characters that are no hex digits, so a spoilt text would silently give
        // shorter data. "0a1" is refused for its odd length, "0g" for the g.
        if (hex.size() % 2 != 0 ||
            !std::all_of(hex.begin(), hex.end(), [](QChar c) { return std::isxdigit(c.unicode()) != 0; }))
            return false;
        const double type = vt.toDouble();
        // The type arrives as a double. The range is tested before the cast, and the cast there
        // and back catches fractions: 1.5 becomes 1, differs, and is refused.
        if (type < 0 || type > 0xFFFFFFFFu || type != static_cast<double>(static_cast<qint64>(type)))
            return false;
        Value v{vn.toString().toLatin1(), static_cast<DWORD>(type), QByteArray::fromHex(hex.toLatin1())};
        // The limits are those of RegSetValueExA. A second value of the same name is refused
        // because findValue() would reach only the first.
        if (v.name.size() > MaxValueNameLength || v.data.size() > MaxValueDataSize || findValue(&k, v.name))
            return false;
        k.values.push_back(std::move(v));
    }
    for (const QJsonValue& kv : keys.toArray()) {
        if (!kv.isObject()) return false;
        auto child = std::make_unique<Key>();
        if (!keyFromJson(kv.toObject(), *child, depth + 1)) return false;
        // A backslash in a name would make the key unreachable, since splitPath() cuts there. An
        // empty name or a repeated one could not be addressed either.
        if (child->name.isEmpty() || child->name.size() > MaxKeyNameLength || child->name.contains('\\') ||
            findSubkey(&k, child->name))
            return false;
        insertSubkey(&k, std::move(child));
    }
    return true;
}

// Needs the hive's folder filled in, which ensureLoaded() sees to. RegistryHive::userFile() and
// machineFile() go through folder() instead and work before the hive is loaded.
QString fileOf(Store store) {
    return QDir(hive().folder)
        .filePath(store == Store::Machine ? QStringLiteral("registry-machine.json")
                                          : QStringLiteral("registry-user.json"));
}

// Loads the roots of one store from its file; false when the file exists but is damaged.
bool loadStore(Store store) {
    Hive& h = hive();
    QFile f(fileOf(store));
    // No file yet is the normal first start: the store stays empty and nothing is reported.
    if (!f.exists()) return true;
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject top = doc.object();
    if (top.value(QStringLiteral("format")).toString() != FileFormat ||
        top.value(QStringLiteral("version")).toInt() != FileVersion ||
        !top.value(QStringLiteral("roots")).isObject())
        return false;
    const QJsonObject roots = top.value(QStringLiteral("roots")).toObject();
    // The roots are gathered here first and moved into the hive once the whole file has proved
    // good, so a file damaged halfway leaves the hive's roots as they were.
    std::unique_ptr<Key> loaded[RootCount];
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        const int r =
            static_cast<int>(std::find_if(RootNames, RootNames + RootCount,
                                          [&](const char* n) { return it.key() == QLatin1String(n); }) -
                             RootNames);
        // An unknown name leaves find_if at the end, which makes r equal to RootCount. A root that
        // belongs to the other store's file is refused too; otherwise a file could bring in keys
        // that are never saved back to it.
        if (r >= RootCount || storeOf(r) != store || !it.value().isObject()) return false;
        loaded[r] = std::make_unique<Key>();
        if (!keyFromJson(it.value().toObject(), *loaded[r], 0)) return false;
        // A root is known by its index and carries no name; whatever name the file gives it is
        // dropped.
        loaded[r]->name.clear();
    }
    // A root the file does not mention keeps the empty key from ensureLoaded().
    for (int r = 0; r < RootCount; ++r)
        if (loaded[r]) h.roots[r] = std::move(loaded[r]);
    return true;
}

using RootSet = std::vector<std::pair<int, std::unique_ptr<Key>>>;

// The text of a store's file from its roots (the hive's own or a copy of them).
QByteArray storeText(const std::vector<std::pair<int, const Key*>>& roots) {
    QJsonObject json;
    for (const auto& [r, k] : roots)
        json[QLatin1String(RootNames[r])] = keyToJson(*k);
    QJsonObject top;
    top[QStringLiteral("format")] = FileFormat;
    top[QStringLiteral("version")] = FileVersion;
    top[QStringLiteral("roots")] = json;
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

// Replaces the file at path with text, whole (platform::writeWhole); gate (null: none) may
// refuse. A write that fails is told once (SettingsNotice) and leaves the file as it was.
bool writeStoreFile(const QString& path, const QByteArray& text, SaveGate* gate) {
    if (gate && !gate->mayReplace(path)) return false; // the old file stays as it was
    int error = 0;
    QString why;
    if (!writeWhole(path, text, error, why)) {
        SettingsNotice::failed(path, error); // traced and told once, not once per write
        return false;
    }
    SettingsNotice::written(path);
    return true;
}

// Waits until the write-behind has put every handed-over change on disk.
void flushWriteBehind() {
    if (hive().writer) hive().writer->flush();
}

// Writes on the calling thread and may use the hive's own keys without a copy, because it returns
// only after the write. It does not undo anything on failure; that is left to the caller.
bool saveStore(Store store, SaveGate* gate = nullptr) {
    Hive& h = hive();
    std::vector<std::pair<int, const Key*>> roots;
    for (int r = 0; r < RootCount; ++r)
        if (storeOf(r) == store) roots.emplace_back(r, h.roots[r].get());
    // A change still on its way to the file would otherwise land after this one.
    flushWriteBehind();
    const bool written = writeStoreFile(fileOf(store), storeText(roots), gate);
    // The file now holds every user root whole, so it also carries a change whose earlier write
    // had failed.
    if (written && store == Store::User) h.userUnsaved = false;
    return written;
}

void ensureLoaded() {
    Hive& h = hive();
    if (h.loaded) return;
    if (h.folder.isEmpty()) h.folder = defaultFolder();
    // Each root gets an empty key first, so the root pointers are not null even when a file is
    // missing or damaged.
    for (int r = 0; r < RootCount; ++r)
        h.roots[r] = newKey({});
    h.loaded = true;
    if (!loadStore(Store::User)) {
        // Kept aside under a name of its own (an earlier damaged file is never replaced), through
        // the file calls; the user hears of it (takeDamagedMessage), not only the error output.
        const QString file = fileOf(Store::User);
        // An empty result means the file could not be moved; it then still lies in its place, and
        // the message says so.
        const QString aside = DamagedFile::keepAside(file);
        const QString crlf = QStringLiteral("\r\n");
        h.damagedMessage =
            aside.isEmpty()
                ? QStringLiteral("The program's registry file could not be read, and it could not be moved aside:") +
                      crlf + QDir::toNativeSeparators(file) + crlf + crlf +
                      QStringLiteral("The program starts with its default window and scope settings; the next "
                                     "change of them replaces that file.")
                : QStringLiteral("The program's registry file could not be read, so the program starts with its "
                                 "default window and scope settings.") +
                      crlf + crlf + QStringLiteral("The damaged file was kept as:") + crlf +
                      QDir::toNativeSeparators(aside);
        qWarning().noquote() << "Registry: damaged hive file" << file << "kept aside as" << aside << "- starting empty";
        for (int r = 0; r < RootCount; ++r)
            if (storeOf(r) == Store::User) h.roots[r] = newKey({});
    }
    // A damaged machine file is not moved aside and the user is not told of it; the machine root
    // starts empty.
    if (!loadStore(Store::Machine)) {
        qWarning().noquote() << "Registry: damaged machine hive file" << fileOf(Store::Machine) << "ignored";
        h.roots[MachineRoot] = newKey({});
    }
}

// A deep copy, used as the way back for a change that fails and as the private copy the writer
// thread works from.
RootSet cloneRoots(Store store) {
    RootSet set;
    for (int r = 0; r < RootCount; ++r)
        if (storeOf(r) == store) set.emplace_back(r, cloneKey(*hive().roots[r]));
    return set;
}

// Moves the keys out of the set, so a set can be put back once. Pointers to the keys it replaces
// are invalid afterwards.
void restoreRoots(RootSet& set) {
    for (auto& [r, k] : set)
        hive().roots[r] = std::move(k);
}

// The writer of the hive's files, made on first use.
FileWorker& hiveWriter() {
    Hive& h = hive();
    if (!h.writer) {
        h.writer = std::make_unique<FileWorker>();
        // A change still waiting for its gap is written as the application ends, while everything
        // its write uses (the settings' notice, the file calls) is still there.
        static bool routine = false;
        if (QCoreApplication::instance() && !std::exchange(routine, true))
            qAddPostRoutine([] { flushWriteBehind(); });
    }
    return *h.writer;
}

// Hands the user store's file write to the writer thread: a copy of the roots
// goes along, and the writer makes the text and writes it (a newer copy replaces
// one that still waits). A failed write is traced and told once; the change stays
// in the hive, and the next write carries it (or RegistryHive::flush()).
void saveUserStoreBehind() {
    FileWorker& writer = hiveWriter();
    // The copy lets the writer thread read the tree while this thread goes on changing the hive.
    // It sits in a shared_ptr because std::function needs a copyable job, and a RootSet, which
    // holds unique_ptrs, cannot be copied.
    auto roots = std::make_shared<RootSet>(cloneRoots(Store::User));
    // The path doubles as the snapshot's key. With a write started at 0 ms and changes at 50, 100
    // and 250 ms, the first two copies are replaced while they wait, and the copy of 250 ms is
    // written at 300 ms.
    const QString path = fileOf(Store::User);
    // A value dragged with the mouse changes with every tick: the file is written a few times a
    // second at most, the last copy once the gap has passed (flush() writes it at once).
    writer.postSnapshot(
        path,
        [roots, path] {
            std::vector<std::pair<int, const Key*>> view;
            for (const auto& [r, k] : *roots)
                view.emplace_back(r, k.get());
            // Runs on the writer thread, which is why the flag is atomic. Each copy holds all the
            // user roots, so a later success makes up for an earlier failure and clears the flag.
            hive().userUnsaved = !writeStoreFile(path, storeText(view), nullptr);
        },
        std::chrono::milliseconds(300));
}

// Runs a change of the user store and writes the file; on a write failure
// the change is undone and ERROR_CANTWRITE returned. fn changes nothing when it fails.
// In write-behind the file write is handed over and the change stays.
template <class Fn> LONG changeUserStore(Fn&& fn) {
    Hive& h = hive();
    // Inside a transaction there is neither a backup nor a write for the single change:
    // Transaction holds the copy to go back to, and its commit writes.
    if (h.batchDepth > 0) return fn();
    if (h.writeBehindDepth > 0) {
        const LONG rc = fn();
        if (rc == ERROR_SUCCESS) saveUserStoreBehind();
        return rc;
    }
    // Taken before fn runs, as the state to return to. This copies the user roots at every direct
    // change, a cost the other two modes avoid or move to the hand-over.
    RootSet backup = cloneRoots(Store::User);
    const LONG rc = fn();
    if (rc != ERROR_SUCCESS) return rc;
    if (!saveStore(Store::User)) {
        // Replaces the key objects, so a pointer the caller took before the change must not be
        // used after ERROR_CANTWRITE.
        restoreRoots(backup);
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

// ---- handles --------------------------------------------------------------

int rootIndex(HKEY hKey) {
    // Relies on the predefined handles being consecutive: HKEY_CLASSES_ROOT gives 0 and
    // HKEY_LOCAL_MACHINE gives 2, which is MachineRoot.
    if (hKey >= HKEY_CLASSES_ROOT && hKey <= HKEY_DYN_DATA) return static_cast<int>(hKey - HKEY_CLASSES_ROOT);
    return -1;
}

// Replaces the generic rights by the registry rights they stand for, so that later checks need to
// look at the specific bits alone.
REGSAM mapGeneric(REGSAM sam) {
    REGSAM m = sam & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | MAXIMUM_ALLOWED | 0x01000000u);
    if (sam & GENERIC_ALL) m |= KEY_ALL_ACCESS;
    if (sam & GENERIC_READ) m |= KEY_READ;
    if (sam & GENERIC_WRITE) m |= KEY_WRITE;
    return m;
}

// The access granted under a root for a requested access, or nullopt when denied.
std::optional<REGSAM> grant(int root, REGSAM sam) {
    REGSAM m = mapGeneric(sam);
    // MAXIMUM_ALLOWED asks for whatever can be had, so it does not fail under a read-only root:
    // there it gives KEY_READ.
    if (sam & MAXIMUM_ALLOWED) m |= writableRoot(root) ? KEY_ALL_ACCESS : KEY_READ;
    // Refused as a whole, not trimmed: KEY_READ with KEY_SET_VALUE under the machine root gives no
    // access at all, and so does GENERIC_ALL, which has become KEY_ALL_ACCESS by now.
    if (!writableRoot(root) && (m & WriteBits)) return std::nullopt;
    return m;
}

struct Resolved {
    LONG error = ERROR_SUCCESS;
    int root = -1;
    Key* key = nullptr;
    QList<QByteArray> path;
    REGSAM access = 0;
};

// The way into the hive for a handle: loads it if need be and finds the key anew each time by
// walking the handle's path. The key pointer returned holds until the next change that removes the
// key or swaps the roots, so callers use it at once and do not keep it.
Resolved resolve(HKEY hKey) {
    ensureLoaded();
    Hive& h = hive();
    Resolved res;
    const int r = rootIndex(hKey);
    if (r >= 0) {
        res.root = r;
        res.key = h.roots[r].get();
        // A predefined handle was never opened with a requested access, so it carries the most its
        // root allows.
        res.access = writableRoot(r) ? KEY_ALL_ACCESS : KEY_READ;
        return res;
    }
    auto it = h.handles.find(hKey);
    if (it == h.handles.end()) {
        res.error = ERROR_INVALID_HANDLE;
        return res;
    }
    const Handle& hd = it->second;
    Key* k = h.roots[hd.root].get();
    for (const QByteArray& n : hd.path) {
        k = findSubkey(k, n);
        if (!k) break;
    }
    // The path can lead to a key made later under the same name; its id differs, and the old
    // handle must not reach it.
    if (!k || k->id != hd.id) {
        res.error = ERROR_KEY_DELETED;
        return res;
    }
    res.root = hd.root;
    res.key = k;
    res.path = hd.path;
    res.access = hd.access;
    return res;
}

// Splits a subkey path; nullopt for an invalid one.
std::optional<QList<QByteArray>> splitPath(const char* sub) {
    QList<QByteArray> parts;
    // No path or an empty one is valid and means the key of the handle itself.
    if (!sub || !*sub) return parts;
    QByteArray p(sub);
    // One trailing backslash is allowed: "Software\Halvane\" gives two names. A leading or doubled
    // backslash leaves an empty name, which the loop below refuses.
    if (p.endsWith('\\')) p.chop(1);
    parts = p.split('\\');
    for (const QByteArray& n : parts)
        if (n.isEmpty() || n.size() > MaxKeyNameLength) return std::nullopt;
    return parts;
}

HKEY newHandle(int root, const QList<QByteArray>& path, const Key* key, REGSAM access) {
    Hive& h = hive();
    const HKEY id = h.nextHandle;
    // The first handles are 0x100, 0x104 and 0x108. Each open gives a new one, also for a key that
    // is open already, and each needs its own RegCloseKey.
    h.nextHandle += 4;
    h.handles[id] = Handle{root, path, key->id, access};
    return id;
}

bool copyOut(const QByteArray& src, char* dst, DWORD* cch) {
    // The terminating zero needs room too: a name of 4 bytes fits from *cch = 5 on. *cch itself is
    // left alone, and the callers store the length without the zero.
    if (static_cast<qint64>(*cch) < src.size() + 1) return false;
    std::memcpy(dst, src.constData(), static_cast<size_t>(src.size()));
    dst[src.size()] = '\0';
    return true;
}

} // namespace

// ---- conversions ------------------------------------------------------------

FILETIME fileTimeFromDateTime(const QDateTime& utc) {
    // Milliseconds from 1601-01-01, where a FILETIME starts, to 1970-01-01, where Qt counts from.
    // The factor 10000 turns milliseconds into steps of 100 ns: the start of 1970 becomes
    // 116444736000000000, which splits into high 0x019DB1DE and low 0xD53E8000.
    constexpr qint64 EpochDiffMs = 11644473600000LL;
    const qint64 v = (utc.toMSecsSinceEpoch() + EpochDiffMs) * 10000;
    return toFileTime(v);
}

QDateTime dateTimeFromFileTime(const FILETIME& ft) {
    constexpr qint64 EpochDiffMs = 11644473600000LL;
    const auto v = static_cast<qint64>((static_cast<quint64>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // The division drops what lies below a millisecond, so a time with finer steps does not come
    // back exactly.
    return QDateTime::fromMSecsSinceEpoch(v / 10000 - EpochDiffMs, Qt::UTC);
}

QByteArray toAnsi(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text)
        out.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?');
    return out;
}

QString fromAnsi(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

// ---- registry functions -----------------------------------------------------

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, HKEY* phkResult) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    const auto parts = splitPath(lpSubKey);
    if (!parts) return ERROR_INVALID_PARAMETER;
    Key* k = p.key;
    QList<QByteArray> path = p.path;
    for (const QByteArray& n : *parts) {
        k = findSubkey(k, n);
        if (!k) return ERROR_FILE_NOT_FOUND;
        // Takes the stored spelling, not the caller's, as names match without letter case.
        path.append(k->name);
    }
    // Checked after the search, so a missing key gives ERROR_FILE_NOT_FOUND even where the access
    // would be denied. The access of the parent handle plays no part in opening.
    const auto access = grant(p.root, samDesired);
    if (!access) return ERROR_ACCESS_DENIED;
    *phkResult = newHandle(p.root, path, k, *access);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char* lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void*, HKEY* phkResult, DWORD* lpdwDisposition) {
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    const auto parts = splitPath(lpSubKey);
    // The depth is counted from the root, so the part the handle already covers is added.
    if (!parts || p.path.size() + parts->size() > MaxKeyDepth) return ERROR_INVALID_PARAMETER;
    // An existing key is only opened.
    Key* k = p.key;
    QList<QByteArray> path = p.path;
    int found = 0;
    // Walks down as far as keys exist; found then tells how many names of the path are there
    // already. For "A\B\C" with only A present it ends at 1, and B and C are to be made.
    for (const QByteArray& n : *parts) {
        Key* next = findSubkey(k, n);
        if (!next) break;
        k = next;
        path.append(k->name);
        ++found;
    }
    const auto access = grant(p.root, samDesired);
    if (!access) return ERROR_ACCESS_DENIED;
    // Nothing is changed or saved here, so an existing key can be opened this way under a
    // read-only root too. The class and the options passed in are ignored.
    if (found == parts->size()) {
        *phkResult = newHandle(p.root, path, k, *access);
        if (lpdwDisposition) *lpdwDisposition = REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    }
    // Creating needs the right on the handle passed in; samDesired only decides what the new
    // handle may do.
    if (!writableRoot(p.root) || !(p.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    const QList<QByteArray> missing = parts->mid(found);
    Key* created = nullptr;
    const LONG rc = changeUserStore([&] {
        Key* at = k;
        // The key that gains a subkey is stamped; the new keys get their time from newKey().
        at->written = nowFileTime();
        for (const QByteArray& n : missing) {
            auto child = newKey(n);
            // A key below a volatile one has to be volatile as well, since the file leaves the
            // whole branch out.
            child->isVolatile = (dwOptions & REG_OPTION_VOLATILE) != 0 || at->isVolatile;
            at = insertSubkey(at, std::move(child));
        }
        // The class goes to the last key of the path; keys made on the way have none.
        if (lpClass) at->cls = QByteArray(lpClass);
        created = at;
        return ERROR_SUCCESS;
    });
    if (rc != ERROR_SUCCESS) return rc;
    // Only now, after the save has succeeded, is a handle given out. On a failure the new keys are
    // already gone, and created points to nothing usable.
    for (const QByteArray& n : missing)
        path.append(n);
    *phkResult = newHandle(p.root, path, created, *access);
    if (lpdwDisposition) *lpdwDisposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    ensureLoaded();
    // Predefined handles are not in the table: closing one succeeds and does nothing. Closing any
    // other handle twice gives ERROR_INVALID_HANDLE the second time.
    if (rootIndex(hKey) >= 0) return ERROR_SUCCESS;
    return hive().handles.erase(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    if (!(p.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    const Value* v = findValue(p.key, QByteArray(lpValueName ? lpValueName : ""));
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (lpType) *lpType = v->type;
    if (!lpcbData) return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(v->data.size());
    // Usual pattern: a first call with no buffer learns the size, a second one fetches the data. A
    // buffer too small gets nothing copied, but the type and the size needed are set.
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    if (lpData) std::memcpy(lpData, v->data.constData(), size);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

LONG RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData) {
    HKEY k = 0;
    LONG rc = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &k);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Asks for type and size only. This tells an unset default value from one that is there, and
    // gives the size for the buffer below.
    rc = RegQueryValueExA(k, "", nullptr, &type, nullptr, &size);
    QByteArray data;
    if (rc == ERROR_FILE_NOT_FOUND) {
        data = QByteArray(1, '\0'); // an unset default value reads as an empty text
        rc = ERROR_SUCCESS;
    } else if (rc == ERROR_SUCCESS) {
        data.resize(static_cast<qsizetype>(size));
        rc = RegQueryValueExA(k, "", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) rc = 13; // ERROR_INVALID_DATA
    }
    // Every way out after the successful open passes here, so the temporary handle does not stay
    // in the table.
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return rc;
    if (lpcbData) {
        // The size counts the stored bytes as they are; for an unset value that is 1, the
        // terminating zero.
        if (lpData && *lpcbData < data.size()) {
            *lpcbData = static_cast<LONG>(data.size());
            return ERROR_MORE_DATA;
        }
        if (lpData) std::memcpy(lpData, data.constData(), static_cast<size_t>(data.size()));
        *lpcbData = static_cast<LONG>(data.size());
    }
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    // The handle's right and the root are tested separately.
    if (!(p.access & KEY_SET_VALUE) || !writableRoot(p.root)) return ERROR_ACCESS_DENIED;
    const QByteArray name(lpValueName ? lpValueName : "");
    if (name.size() > MaxValueNameLength || cbData > static_cast<DWORD>(MaxValueDataSize) ||
        (cbData > 0 && !lpData))
        return ERROR_INVALID_PARAMETER;
    // An empty value is allowed: with cbData 0 the pointer may be null and the data is empty.
    const QByteArray data(reinterpret_cast<const char*>(lpData), static_cast<qsizetype>(cbData));
    Key* key = p.key;
    return changeUserStore([&] {
        // An existing value keeps its place and the spelling of its name; type and data are
        // replaced. A new one goes to the end, so RegEnumValueA lists values in the order they
        // were first set.
        if (Value* v = findValue(key, name)) {
            v->type = dwType;
            v->data = data;
        } else {
            key->values.push_back(Value{name, dwType, data});
        }
        key->written = nowFileTime();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    if (!(p.access & KEY_SET_VALUE) || !writableRoot(p.root)) return ERROR_ACCESS_DENIED;
    const QByteArray name(lpValueName ? lpValueName : "");
    Key* key = p.key;
    // Looked up before the change so that a missing name does not cause a write of the file; the
    // erase below also relies on the value being there, as it does not test for the end.
    if (!findValue(key, name)) return ERROR_FILE_NOT_FOUND;
    return changeUserStore([&] {
        key->values.erase(std::find_if(key->values.begin(), key->values.end(),
                                       [&](const Value& v) { return sameName(v.name, name); }));
        key->written = nowFileTime();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    const auto parts = splitPath(lpSubKey);
    // The key of the handle itself cannot be deleted here; at least one name is needed.
    if (!parts || parts->isEmpty()) return ERROR_INVALID_PARAMETER;
    Key* parent = p.key;
    // Stops one name short: for "A\B\C" parent ends at B, and C is the key to delete.
    for (int i = 0; i + 1 < parts->size(); ++i) {
        parent = findSubkey(parent, parts->at(i));
        if (!parent) return ERROR_FILE_NOT_FOUND;
    }
    Key* victim = findSubkey(parent, parts->last());
    if (!victim) return ERROR_FILE_NOT_FOUND;
    // A key that still has subkeys is refused; RegDeleteTreeA removes a whole branch. Values do
    // not stand in the way.
    if (!writableRoot(p.root) || !victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
    return changeUserStore([&] {
        // Open handles to the key stay in the table. They give ERROR_KEY_DELETED from now on and
        // still have to be closed.
        parent->subkeys.erase(std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                                           [&](const std::unique_ptr<Key>& s) { return s.get() == victim; }));
        parent->written = nowFileTime();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    const auto parts = splitPath(lpSubKey);
    if (!parts) return ERROR_INVALID_PARAMETER;
    // Stays null when no subkey is named, and the change below tells the two cases apart by it.
    Key* parent = nullptr;
    Key* victim = p.key;
    for (const QByteArray& n : *parts) {
        parent = victim;
        victim = findSubkey(parent, n);
        if (!victim) return ERROR_FILE_NOT_FOUND;
    }
    if (!writableRoot(p.root) || !(p.access & DELETE_ACCESS)) return ERROR_ACCESS_DENIED;
    return changeUserStore([&] {
        if (parent) {
            parent->subkeys.erase(
                std::find_if(parent->subkeys.begin(), parent->subkeys.end(),
                             [&](const std::unique_ptr<Key>& s) { return s.get() == victim; }));
            parent->written = nowFileTime();
        } else {
            // Without a subkey the key itself stays with its id, so the caller's handle goes on
            // working; its values and everything below it go.
            victim->subkeys.clear();
            victim->values.clear();
            victim->written = nowFileTime();
        }
        return ERROR_SUCCESS;
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    if (!(p.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    // The index is a position in the sorted list. Deleting or adding a subkey between two calls
    // shifts the ones after it, so a caller that deletes while listing asks for index 0 again or
    // goes from the end.
    if (dwIndex >= p.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    const Key& s = *p.key->subkeys[dwIndex];
    if (!copyOut(s.name, lpName, lpcchName)) return ERROR_MORE_DATA;
    // Both copies are made before a length is stored, so on ERROR_MORE_DATA the caller's two sizes
    // are unchanged; the name may already be in its buffer.
    if (lpClass && lpcchClass && !copyOut(s.cls, lpClass, lpcchClass)) return ERROR_MORE_DATA;
    *lpcchName = static_cast<DWORD>(s.name.size());
    if (lpcchClass) *lpcchClass = static_cast<DWORD>(s.cls.size());
    if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(s.written);
    return ERROR_SUCCESS;
}

LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName) {
    // The size comes by value here, so the length of the name is not reported; the caller goes by
    // the terminating zero.
    DWORD cch = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cch, nullptr, nullptr, nullptr, nullptr);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*, DWORD* lpType,
                   BYTE* lpData, DWORD* lpcbData) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    if (!(p.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    // The values stand in the order they were added, not sorted as the subkeys are.
    if (dwIndex >= p.key->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = p.key->values[dwIndex];
    if (!copyOut(v.name, lpValueName, lpcchValueName)) return ERROR_MORE_DATA;
    *lpcchValueName = static_cast<DWORD>(v.name.size());
    if (lpType) *lpType = v.type;
    if (lpcbData) {
        const auto size = static_cast<DWORD>(v.data.size());
        // Unlike a name that does not fit, data that does not fit reports the size it needs.
        if (lpData && *lpcbData < size) {
            *lpcbData = size;
            return ERROR_MORE_DATA;
        }
        if (lpData) std::memcpy(lpData, v.data.constData(), size);
        *lpcbData = size;
    }
    return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime) {
    Resolved p = resolve(hKey);
    if (p.error != ERROR_SUCCESS) return p.error;
    if (!(p.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    const Key& k = *p.key;
    if (lpClass) {
        if (!lpcchClass) return ERROR_INVALID_PARAMETER;
        if (!copyOut(k.cls, lpClass, lpcchClass)) {
            *lpcchClass = static_cast<DWORD>(k.cls.size());
            return ERROR_MORE_DATA;
        }
    }
    if (lpcchClass) *lpcchClass = static_cast<DWORD>(k.cls.size());
    // Lengths are in bytes without the terminating zero, and cover the direct subkeys and values
    // only. If the longest subkey name has 12 bytes, RegEnumKeyExA needs a buffer of 13.
    DWORD maxSub = 0, maxClass = 0, maxName = 0, maxData = 0;
    for (const auto& s : k.subkeys) {
        maxSub = std::max(maxSub, static_cast<DWORD>(s->name.size()));
        maxClass = std::max(maxClass, static_cast<DWORD>(s->cls.size()));
    }
    for (const auto& v : k.values) {
        maxName = std::max(maxName, static_cast<DWORD>(v.name.size()));
        maxData = std::max(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.subkeys.size());
    if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
    if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
    if (lpcValues) *lpcValues = static_cast<DWORD>(k.values.size());
    if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxName;
    if (lpcbMaxValueLen) *lpcbMaxValueLen = maxData;
    // The hive keeps no security descriptors, so their size is 0.
    if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(k.written);
    return ERROR_SUCCESS;
}

// ---- hive management ----------------------------------------------------------

QString RegistryHive::folder() {
    Hive& h = hive();
    // Does not load the hive or store the default, so it can be asked before setFolder().
    return h.folder.isEmpty() ? defaultFolder() : h.folder;
}

void RegistryHive::setFolder(const QString& folder) {
    Hive& h = hive();
    flushWriteBehind(); // what was handed over goes to the old folder
    h.folder = folder;
    // Nothing is read here; the next access loads the files of the new folder.
    reload();
}

QString RegistryHive::takeDamagedMessage() {
    ensureLoaded();
    // Hands the message over once; later calls get an empty text until another load finds a
    // damaged file.
    return std::exchange(hive().damagedMessage, QString());
}

QString RegistryHive::userFile() {
    return QDir(folder()).filePath(QStringLiteral("registry-user.json"));
}
QString RegistryHive::machineFile() {
    return QDir(folder()).filePath(QStringLiteral("registry-machine.json"));
}

void RegistryHive::reload() {
    flushWriteBehind(); // the files are read again as the hive left them
    Hive& h = hive();
    h.loaded = false;
    // Handles opened before the reload now give ERROR_INVALID_HANDLE; their keys would have new
    // ids anyway.
    h.handles.clear();
    // An open transaction loses its hold on the hive here, which is why Transaction tests the
    // depth before it counts down.
    h.batchDepth = 0;
    for (auto& r : h.roots)
        r.reset();
}

int RegistryHive::openHandles() {
    ensureLoaded();
    return static_cast<int>(hive().handles.size());
}

bool RegistryHive::installMachineValue(const QByteArray& keyPath, const QByteArray& valueName, DWORD type,
                                       const QByteArray& data) {
    ensureLoaded();
    Hive& h = hive();
    const auto parts = splitPath(keyPath.constData());
    if (!parts || parts->size() > MaxKeyDepth || valueName.size() > MaxValueNameLength ||
        data.size() > MaxValueDataSize)
        return false;
    // The way back if the file cannot be written. changeUserStore() cannot serve here, as it
    // copies and saves the user roots.
    RootSet backup = cloneRoots(Store::Machine);
    Key* k = h.roots[MachineRoot].get();
    for (const QByteArray& n : *parts) {
        Key* next = findSubkey(k, n);
        if (!next) {
            // As in RegCreateKeyExA, the key that gains a subkey is stamped.
            k->written = nowFileTime();
            next = insertSubkey(k, newKey(n));
        }
        k = next;
    }
    if (Value* v = findValue(k, valueName)) {
        v->type = type;
        v->data = data;
    } else {
        k->values.push_back(Value{valueName, type, data});
    }
    k->written = nowFileTime();
    // The file is written on the file worker while the GUI thread serves its events, from the text
    // made here; after what the hive's writer still has to do (the removal of a killed copy's
    // saves among it).
    std::vector<std::pair<int, const Key*>> roots;
    for (int r = 0; r < RootCount; ++r)
        if (storeOf(r) == Store::Machine) roots.emplace_back(r, h.roots[r].get());
    // Made before the wait: the GUI thread serves events meanwhile, and the worker must not read a
    // tree that may be changing.
    const QByteArray text = storeText(roots);
    const QString path = fileOf(Store::Machine);
    // Null when nothing has been handed over yet; then there is nothing to wait for. The job may
    // capture by reference because runWaiting() returns only after it has run.
    FileWorker* const behind = h.writer.get();
    bool written = false;
    FileWorker::runWaiting([&] {
        if (behind) behind->flush();
        written = writeStoreFile(path, text, nullptr);
    });
    if (!written) {
        restoreRoots(backup);
        return false;
    }
    return true;
}

void RegistryHive::removeInterruptedSaves() {
    // Goes to the hive's own writer because its jobs run in order: queued first, the clean-up is
    // over before a later write of these files begins. A direct save waits for it too, through
    // flushWriteBehind(). The paths are worked out here, on the calling thread.
    hiveWriter().post([files = QStringList{userFile(), machineFile()}] { InterruptedSaves::removeFor(files); });
}

bool RegistryHive::machineKeyExists(const QByteArray& keyPath) {
    ensureLoaded();
    const auto parts = splitPath(keyPath.constData());
    if (!parts) return false;
    Key* k = hive().roots[MachineRoot].get();
    for (const QByteArray& n : *parts) {
        k = findSubkey(k, n);
        if (!k) return false;
    }
    return true;
}

void RegistryHive::flush() {
    flushWriteBehind();
    // A write handed over that failed: the hive holds what the file lacks.
    Hive& h = hive();
    // Tries the failed write again, this time on the calling thread. Not inside a transaction,
    // whose changes may still be undone and must not reach the file.
    if (h.loaded && h.userUnsaved && h.batchDepth == 0) saveStore(Store::User);
}

RegistryHive::WriteBehind::WriteBehind() {
    // A counter, not a flag, so that these objects can be nested; the mode ends with the last of
    // them.
    ++hive().writeBehindDepth;
}

RegistryHive::WriteBehind::~WriteBehind() {
    --hive().writeBehindDepth;
}

// What a transaction needs to end: the user roots as they were at its start, the gate asked before
// the file is replaced, and whether commit() has already settled it.
struct RegistryHive::Transaction::Saved {
    RootSet roots;
    SaveGate* gate = nullptr;
    bool done = false;
};

RegistryHive::Transaction::Transaction(SaveGate* gate) : m_saved(std::make_unique<Saved>()) {
    m_saved->gate = gate;
    ensureLoaded();
    // Copied after ensureLoaded(), when the roots exist. A nested transaction copies the state at
    // its own start, so its undoing leaves the outer one's earlier changes in place.
    m_saved->roots = cloneRoots(Store::User);
    ++hive().batchDepth;
}

RegistryHive::Transaction::~Transaction() {
    // After commit() there is nothing left to undo, whether it succeeded or not.
    if (m_saved->done) return;
    Hive& h = hive();
    if (h.batchDepth > 0) --h.batchDepth;
    // After a reload() the hive has dropped its roots and will read the file; the old copy must
    // not be put in before that.
    if (h.loaded) restoreRoots(m_saved->roots);
}

bool RegistryHive::Transaction::commit() {
    if (m_saved->done) return true;
    Hive& h = hive();
    // Set before the write, so the destructor does not restore a second time from a set whose keys
    // have been moved out, nor count the depth down twice.
    m_saved->done = true;
    if (h.batchDepth > 0) --h.batchDepth;
    // A nested commit writes nothing and does not ask its gate; its changes are still lost if the
    // outer transaction is undone.
    if (h.batchDepth > 0) return true; // the outer transaction writes
    if (saveStore(Store::User, m_saved->gate)) return true;
    // Reached when the write failed or the gate refused it: the hive goes back to the start of the
    // transaction and agrees with what the caller is told.
    restoreRoots(m_saved->roots);
    return false;
}

} // namespace platform::winreg
