#include "netlib/sim/SimStateStore.h"

#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimNode.h"
#include "platform/DamagedFile.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"
#include "platform/InterruptedSaves.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace netlib::sim {

namespace {

const QString kFormat = QStringLiteral("halvane-sim-state");

/// Every node of the scenario's hubs, in scenario order.
QList<SimNode*> nodesOf(const SimNetwork& network) {
    QList<SimNode*> nodes;
    for (const HubSpec& hubSetup : network.scenario().hubs)
        if (SimHub* hub = network.findHub(hubSetup.port))
            for (const auto& n : hub->nodes())
                nodes.append(n.get());
    return nodes;
}

/// A parameter whose value the node keeps over a power cycle.
bool kept(const ValueObj* v) {
    return v && !v->IsVolatile() && !v->IsReadOnly();
}

struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void damaged(const QString& what) {
    throw Damaged(what.toStdString());
}

/// The scenario's setup of the node at that port and position, or null.
const NodeSpec* scenarioSetup(const SimNetwork& network, int port, int position) {
    for (const HubSpec& hub : network.scenario().hubs)
        if (hub.port == port)
            for (const NodeSpec& node : hub.nodes)
                if (node.address == position) return &node;
    return nullptr;
}

/// What the boot loader writes or erases of a setup, as the file keeps it.
SimStateStore::Firmware firmwareOf(const NodeSpec& s) {
    return {s.className, Scenario::firmwareText(s.firmware), s.firmwareChip, s.flashedClass,
            s.nodeType, s.flashedNodeType, s.imageCode};
}

QJsonObject firmwareJson(const SimStateStore::Firmware& f) {
    return {{QStringLiteral("class"), f.className},
            {QStringLiteral("nodeType"), f.nodeType},
            {QStringLiteral("version"), f.version},
            {QStringLiteral("chip"), f.chip},
            {QStringLiteral("imageCode"), f.imageCode},
            {QStringLiteral("flashedClass"), f.flashedClass},
            {QStringLiteral("flashedNodeType"), f.flashedNodeType}};
}

void onlyKeys(const QJsonObject& o, const QStringList& allowed, const QString& where) {
    for (const QString& key : o.keys())
        if (!allowed.contains(key)) damaged(QStringLiteral("unknown key \"%1\" in %2").arg(key, where));
}

int wholeOf(const QJsonObject& o, const QString& key, const QString& where) {
    const QJsonValue v = o.value(key);
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || d < 0 || d > 2147483647.0)
        damaged(QStringLiteral("\"%1\" in %2 must be a whole number from 0").arg(key, where));
    return static_cast<int>(d);
}

QString textOf(const QJsonObject& o, const QString& key, const QString& where) {
    if (!o.value(key).isString()) damaged(QStringLiteral("\"%1\" in %2 must be a text").arg(key, where));
    return o.value(key).toString();
}

/// The setup of a node that runs the firmware kept in o (as the boot loader leaves it: without
/// the scenario's parameter values and user ID), on the scenario's node.
NodeSpec firmwareOf(const QJsonObject& o, const NodeSpec& scenarioNode, const QString& where) {
    const QString at = QStringLiteral("the firmware of %1").arg(where);
    onlyKeys(o,
             {QStringLiteral("class"), QStringLiteral("nodeType"), QStringLiteral("version"), QStringLiteral("chip"),
              QStringLiteral("imageCode"), QStringLiteral("flashedClass"), QStringLiteral("flashedNodeType")},
             at);
    NodeSpec s = scenarioNode;
    s.className = textOf(o, QStringLiteral("class"), at);
    s.flashedClass = textOf(o, QStringLiteral("flashedClass"), at);
    for (const QString& c : {s.className, s.flashedClass})
        if (!Scenario::isNodeClass(c)) damaged(QStringLiteral("%1: unknown class \"%2\"").arg(at, c));
    s.nodeType = wholeOf(o, QStringLiteral("nodeType"), at);
    s.flashedNodeType = wholeOf(o, QStringLiteral("flashedNodeType"), at);
    const std::optional<std::uint32_t> version = Scenario::firmwareCode(textOf(o, QStringLiteral("version"), at));
    if (!version) damaged(QStringLiteral("\"version\" in %1 must be \"major.minor.build\"").arg(at));
    s.firmware = *version;
    s.firmwareChip = textOf(o, QStringLiteral("chip"), at);
    const QJsonValue code = o.value(QStringLiteral("imageCode")); // signed, as in the firmware file
    if (!code.isDouble() || code.toDouble() != std::trunc(code.toDouble()) || code.toDouble() < -2147483648.0 ||
        code.toDouble() > 2147483647.0)
        damaged(QStringLiteral("\"imageCode\" in %1 must be a whole number").arg(at));
    s.imageCode = static_cast<std::int32_t>(code.toDouble());
    s.params.clear();
    s.userId.clear();
    return s;
}

} // namespace

SimStateStore::SimStateStore(SimNetwork& network, const QString& path)
    : m_network(network), m_path(path), m_writer(std::make_unique<platform::FileWorker>()) {
    for (SimNode* n : nodesOf(network))
        m_scenario.insert(n, Kept{n->committedValues(), n->committedTexts(), n->userId()});
}

QString SimStateStore::pathFor(const QString& scenarioName) {
    QString name = scenarioName.trimmed();
    for (QChar& c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') c = u'_';
    if (name.isEmpty()) name = QStringLiteral("default");
    return platform::Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/Halvane/sim-state/") + name +
           QStringLiteral(".json");
}

void SimStateStore::keepFor(SimNetwork& network) {
    if (network.scenario().hubs.isEmpty()) return;
    auto store = std::make_unique<SimStateStore>(network, pathFor(network.scenario().name));
    // On the store's writer, before any write of the file it is handed.
    store->m_writer->post([path = store->path()] { platform::InterruptedSaves::removeFor({path}); });
    if (qEnvironmentVariable("HALVANE_SIM_FRESH").trimmed() == QStringLiteral("1"))
        store->forceSave(); // the file keeps the scenario's values from now on
    else
        store->restore();
    network.setStateStore(std::move(store));
}

void SimStateStore::trace(const QString& line) const {
    platform::DebugOutput::write(line);
    if (NetLib* lib = m_network.lib(); lib && lib->Logger()) lib->Logger()->LogLine(line);
}

bool SimStateStore::restore() {
    QFile file(m_path);
    if (!file.exists()) return false;
    struct Restore {
        SimNode* node;
        Kept kept;
        std::optional<NodeSpec> firmware; ///< the node runs other firmware than the scenario's
    };
    QList<Restore> restores;
    QByteArray onDisk;
    try {
        if (!file.open(QIODevice::ReadOnly))
            damaged(QStringLiteral("cannot be read: %1").arg(file.errorString()));
        QJsonParseError err{};
        onDisk = file.readAll();
        const QJsonDocument doc = QJsonDocument::fromJson(onDisk, &err);
        if (err.error != QJsonParseError::NoError)
            damaged(QStringLiteral("not valid JSON at offset %1: %2").arg(err.offset).arg(err.errorString()));
        if (!doc.isObject()) damaged(QStringLiteral("the file must hold one JSON object"));
        const QJsonObject root = doc.object();
        onlyKeys(root,
                 {QStringLiteral("format"), QStringLiteral("version"), QStringLiteral("scenario"),
                  QStringLiteral("nodes")},
                 QStringLiteral("the file"));
        if (root.value(QStringLiteral("format")).toString() != kFormat)
            damaged(QStringLiteral("\"format\" must be \"%1\"").arg(kFormat));
        if (root.value(QStringLiteral("version")) != QJsonValue(1))
            damaged(QStringLiteral("\"version\" must be 1"));
        if (!root.value(QStringLiteral("scenario")).isString())
            damaged(QStringLiteral("\"scenario\" must be a text"));
        if (!root.value(QStringLiteral("nodes")).isArray())
            damaged(QStringLiteral("\"nodes\" must be a list"));
        const QJsonArray nodes = root.value(QStringLiteral("nodes")).toArray();
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const QString where = QStringLiteral("node entry %1").arg(i + 1);
            if (!nodes[i].isObject()) damaged(QStringLiteral("%1 must be an object").arg(where));
            const QJsonObject o = nodes[i].toObject();
            onlyKeys(o,
                     {QStringLiteral("port"), QStringLiteral("position"), QStringLiteral("serial"),
                      QStringLiteral("userId"), QStringLiteral("values"), QStringLiteral("texts"),
                      QStringLiteral("firmware")},
                     where);
            const int port = wholeOf(o, QStringLiteral("port"), where);
            const int position = wholeOf(o, QStringLiteral("position"), where);
            const int serial = wholeOf(o, QStringLiteral("serial"), where);
            Restore r{m_network.node(port, position), {}, {}};
            if (o.contains(QStringLiteral("userId"))) {
                if (!o.value(QStringLiteral("userId")).isString())
                    damaged(QStringLiteral("\"userId\" in %1 must be a text").arg(where));
                r.kept.userId = o.value(QStringLiteral("userId")).toString();
            }
            const QJsonValue values = o.value(QStringLiteral("values"));
            const QJsonValue texts = o.value(QStringLiteral("texts"));
            if (!values.isObject() || !texts.isObject())
                damaged(QStringLiteral("%1 needs \"values\" and \"texts\" objects").arg(where));
            // A node the scenario no longer has at that place (or another motor there) is left out.
            if (!r.node || r.node->setup().serial != serial) {
                trace(QStringLiteral("Simulated network: %1 keeps values of a node the scenario has no more "
                                     "(port %2, position %3, serial %4); left out")
                          .arg(m_path)
                          .arg(port)
                          .arg(position)
                          .arg(serial));
                continue;
            }
            if (o.contains(QStringLiteral("firmware"))) {
                if (!o.value(QStringLiteral("firmware")).isObject())
                    damaged(QStringLiteral("\"firmware\" in %1 must be an object").arg(where));
                r.firmware = firmwareOf(o.value(QStringLiteral("firmware")).toObject(), r.node->setup(), where);
            }
            const QJsonObject vo = values.toObject();
            for (auto it = vo.begin(); it != vo.end(); ++it) {
                bool ok = false;
                const int number = it.key().toInt(&ok);
                const ValueObj* v = ok ? r.node->param(number) : nullptr;
                if (!kept(v) || v->isTextValue())
                    damaged(QStringLiteral("%1: parameter \"%2\" is not a kept number").arg(where, it.key()));
                const double d = it.value().toDouble();
                if (!it.value().isDouble() || d < v->minValue() || d > v->maxValue())
                    damaged(QStringLiteral("%1: parameter %2 must be a number between %3 and %4")
                                .arg(where)
                                .arg(number)
                                .arg(v->minValue())
                                .arg(v->maxValue()));
                r.kept.values.insert(number, d);
            }
            const QJsonObject to = texts.toObject();
            for (auto it = to.begin(); it != to.end(); ++it) {
                bool ok = false;
                const int number = it.key().toInt(&ok);
                const ValueObj* v = ok ? r.node->param(number) : nullptr;
                if (!kept(v) || !v->isTextValue() || !it.value().isString())
                    damaged(QStringLiteral("%1: \"%2\" is not a kept text").arg(where, it.key()));
                r.kept.texts.insert(number, it.value().toString());
            }
            restores.append(r);
        }
    } catch (const Damaged& e) {
        file.close();
        const QString fault = QString::fromStdString(e.what());
        const QString aside = platform::DamagedFile::keepAside(m_path);
        trace(aside.isEmpty()
                  ? QStringLiteral(
                        "Simulated network: state file %1 is damaged (%2) and cannot be moved aside; "
                        "the motors start from the scenario's values")
                        .arg(m_path, fault)
                  : QStringLiteral("Simulated network: state file %1 is damaged (%2); kept aside as %3, the "
                                   "motors start from the scenario's values")
                        .arg(m_path, fault, aside));
        return false;
    }
    // The whole file was sound: only now does any node change.
    for (const Restore& r : restores) {
        SimNode* node = r.firmware ? r.node->hub()->replaceNode(r.node, *r.firmware) : r.node;
        node->restoreKeptState(r.kept.values, r.kept.texts, r.kept.userId);
    }
    // What the file holds now is the text the writer compares the next one with, when it is the
    // text of what the nodes keep (not when it also names a node the scenario has no more): then
    // the next hand-over writes the file again, so that it holds what the nodes keep and nothing else.
    m_retake = true;
    takeChangedEntries();
    const QByteArray kept = text(m_network.scenario().name, m_entries);
    const bool asKept = kept == onDisk;
    m_retake = !asKept;
    std::lock_guard<std::mutex> lock(m_outcome->mutex);
    m_outcome->text = asKept ? kept : QByteArray();
    return true;
}

bool SimStateStore::NodeEntry::listed() const {
    return restarts || renamed || otherFirmware || !values.empty() || !texts.empty();
}

SimStateStore::NodeEntry SimStateStore::entryOf(const SimNode& n) const {
    NodeEntry e;
    e.port = n.hub()->port();
    e.position = n.setup().address;
    e.serial = n.setup().serial;
    e.firmware = firmwareOf(n.keptSetup());
    if (n.hasNextSetup()) {
        // The boot loader wrote or erased the firmware: the node starts again as a restart
        // makes it, with nothing of what it holds now.
        e.restarts = true;
        return e;
    }
    const NodeSpec* scenarioNode = scenarioSetup(m_network, e.port, e.position);
    e.otherFirmware = scenarioNode && e.firmware != firmwareOf(*scenarioNode);
    static const Kept none;
    const auto found = m_scenario.constFind(&n);
    const Kept& base = found == m_scenario.cend() ? none : *found;
    // What equals the scenario's is passed over first (most of what a node holds): the parameter
    // itself is looked up only for a value that differs.
    for (auto it = n.committedValues().cbegin(); it != n.committedValues().cend(); ++it) {
        const auto b = base.values.constFind(it.key());
        if (b != base.values.cend() && *b == it.value()) continue;
        const ValueObj* v = n.param(it.key());
        if (!kept(v) || v->isTextValue()) continue;
        e.values.emplace_back(it.key(), it.value());
    }
    for (auto it = n.committedTexts().cbegin(); it != n.committedTexts().cend(); ++it) {
        const auto b = base.texts.constFind(it.key());
        if (b != base.texts.cend() && *b == it.value()) continue;
        const ValueObj* v = n.param(it.key());
        if (!kept(v) || !v->isTextValue()) continue;
        e.texts.emplace_back(it.key(), it.value());
    }
    // Sorted by number, so an unchanged state gives the same text.
    std::sort(e.values.begin(), e.values.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::sort(e.texts.begin(), e.texts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    e.renamed = n.userId() != base.userId;
    if (e.renamed) e.userId = n.userId();
    return e;
}

bool SimStateStore::takeChangedEntries() {
    const QList<SimNode*> nodes = nodesOf(m_network);
    bool changed = std::exchange(m_retake, false) || std::size_t(nodes.size()) != m_revisions.size();
    if (changed) {
        m_revisions.assign(std::size_t(nodes.size()), {nullptr, 0});
        m_entries.assign(std::size_t(nodes.size()), NodeEntry{});
    }
    for (std::size_t i = 0; i < m_revisions.size(); ++i) {
        const SimNode* n = nodes[qsizetype(i)];
        const std::pair<const SimNode*, std::uint64_t> now{n, n->keptRevision()};
        if (m_revisions[i] == now) continue;
        m_entries[i] = entryOf(*n);
        m_revisions[i] = now;
        changed = true;
    }
    return changed;
}

QByteArray SimStateStore::text(const QString& scenarioName, const std::vector<NodeEntry>& entries) {
    QJsonArray nodes;
    for (const NodeEntry& e : entries) {
        if (!e.listed()) continue;
        QJsonObject values, texts;
        for (const auto& [number, value] : e.values)
            values.insert(QString::number(number), value);
        for (const auto& [number, value] : e.texts)
            texts.insert(QString::number(number), value);
        QJsonObject o{{QStringLiteral("port"), e.port},
                      {QStringLiteral("position"), e.position},
                      {QStringLiteral("serial"), e.serial},
                      {QStringLiteral("values"), values},
                      {QStringLiteral("texts"), texts}};
        if (e.renamed) o.insert(QStringLiteral("userId"), e.userId);
        if (e.restarts || e.otherFirmware) o.insert(QStringLiteral("firmware"), firmwareJson(e.firmware));
        nodes.append(o);
    }
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), 1},
                           {QStringLiteral("scenario"), scenarioName},
                           {QStringLiteral("nodes"), nodes}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

void SimStateStore::forceSave() {
    m_retake = true;
    std::lock_guard<std::mutex> lock(m_outcome->mutex);
    m_outcome->text.clear();
}

SimStateStore::~SimStateStore() = default;

void SimStateStore::saveIfChanged(double nowMs) {
    takeWriteOutcome();
    if (m_unsyncedSinceMs >= 0 && nowMs - m_unsyncedSinceMs >= kSyncMs) postSync();
    handOver(nowMs);
}

void SimStateStore::handOver(double nowMs) {
    // Nothing any node keeps has changed since the last hand-over: nothing to hand over. Else
    // only the changed nodes' entries are taken again, as plain data.
    if (!takeChangedEntries()) return;
    if (m_unsyncedSinceMs < 0) m_unsyncedSinceMs = nowMs;
    // The text and the file work are the writer thread's: the network's tick neither serialises
    // nor waits for the disk. The writer makes the text and writes it only when it differs from
    // the text it wrote last, to a file beside this one ("<file>.XXXXXX", which the next start
    // removes when a kill leaves it) that is renamed over it: the file is the old text or the
    // new one, never a part of either. Nothing waits for the disk here: the sync comes later
    // (postSync).
    m_writer->postSnapshot(m_path, [path = m_path, scenario = m_network.scenario().name, entries = m_entries,
                                    outcome = m_outcome] {
        const QByteArray kept = text(scenario, entries);
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (kept == outcome->text) return;
        }
        // Written whole, the sync left to postSync; a failure leaves the file as it was and no
        // temporary file beside it.
        int code = 0;
        QString why;
        const bool written = platform::writeWhole(path, kept, code, why, {.syncNow = false});
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->written = true;
        // The reason alone (not the temporary file's name): one trace line per kind of failure.
        outcome->error = written ? QString() : platform::errorText(code);
        // A text not written is written again with the next hand-over, even when it is the same.
        outcome->text = written ? kept : QByteArray();
        if (written) outcome->unsynced = true;
    });
}

void SimStateStore::whenKept(std::function<void(const QString& fault)> done) {
    // A write that failed since the last look is handed over again now.
    takeWriteOutcome();
    handOver(m_network.nowMs());
    postSync();
    // After the text (or a newer one: a snapshot waiting takes the place of an older one) and its sync.
    m_writer->post([path = m_path, outcome = m_outcome, done = std::move(done)] {
        QByteArray meant;
        QString fault;
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            meant = outcome->text;
            // The write's or the sync's failure (a sync that failed also leaves no text as written).
            if (!outcome->error.isEmpty())
                fault = QStringLiteral("its memory could not be written (%1)").arg(outcome->error);
        }
        if (fault.isEmpty()) {
            QFile file(path);
            if (meant.isEmpty() || !file.open(QIODevice::ReadOnly))
                fault = QStringLiteral("its memory cannot be read back");
            else if (file.read(meant.size() + 1) != meant)
                fault = QStringLiteral("its memory reads back otherwise than it was written");
        }
        done(fault);
    });
}

void SimStateStore::postToWriter(std::function<void()> job) {
    m_writer->post(std::move(job));
}

void SimStateStore::postSync() {
    m_unsyncedSinceMs = -1;
    // The file and its folder (the rename) on the disk.
    m_writer->post([path = m_path, outcome = m_outcome] {
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            if (!std::exchange(outcome->unsynced, false)) return; // nothing written since the last sync
        }
        int code = 0;
        QString why;
        const bool synced = platform::syncFile(path, code, why) &&
                            platform::syncFolder(QFileInfo(path).absolutePath(), code, why);
        std::lock_guard<std::mutex> lock(outcome->mutex);
        if (synced) {
            ++outcome->syncs;
            return;
        }
        // Not on the disk for sure: written again (and synced) with the next hand-over.
        outcome->written = true;
        outcome->error = platform::errorText(code);
        outcome->text.clear();
    });
}

void SimStateStore::flush() {
    m_writer->flush();
    takeWriteOutcome();
}

void SimStateStore::sync() {
    if (m_unsyncedSinceMs >= 0) postSync();
    flush();
}

int SimStateStore::syncs() const {
    std::lock_guard<std::mutex> lock(m_outcome->mutex);
    return m_outcome->syncs;
}

void SimStateStore::takeWriteOutcome() {
    QString error;
    {
        std::lock_guard<std::mutex> lock(m_outcome->mutex);
        if (!std::exchange(m_outcome->written, false)) return;
        error = m_outcome->error;
    }
    if (error.isEmpty()) {
        m_lastWriteError.clear();
        return;
    }
    // Handed over again on the next save.
    m_retake = true;
    if (error != m_lastWriteError) { // one trace line per kind of failure, not one per tick
        m_lastWriteError = error;
        trace(QStringLiteral("Simulated network: state file %1 cannot be written: %2").arg(m_path, error));
    }
}

} // namespace netlib::sim
