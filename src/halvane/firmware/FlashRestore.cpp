/*
 * Brings a motor's kept configuration back onto the node and drops the kept files only once the
 * motor is shown to hold it. pendingRestores picks the online nodes, beyond their boot loader, for
 * which the store finds a usable record; restore takes one entry, resets the node, writes the kept
 * values with putBack and hands over to forgetOnceKept. That step compares the motor with the
 * files, waits for the node to report the values kept, and then removes them. Faults travel back
 * as text, empty meaning success, and any fault before the removal leaves the kept files for
 * another try.
 */
#include "halvane/firmware/FlashRestore.h"

#include "halvane/foundation/BootLoaderNode.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <cmath>

namespace halvane::FlashRestore {

namespace {

void trace(const QString& text) {
    DebuggingFlags::DebugTrace(QStringLiteral("FlashRestore ") + text, -1);
}

/// Reads the value from the motor again; what went wrong when it cannot be read (else empty): a value
/// not read is never compared as if it were the motor's.
QString readFault(netlib::ValueObj& v) {
    try {
        v.Refresh();
    } catch (const netlib::OutsideError& e) {
        return QStringLiteral("parameter %1 cannot be read (%2)").arg(v.Number()).arg(e.description());
    }
    // A failed read can also show in the error code without an exception; both ways end as text
    // for the caller.
    if (v.LastErrorCode() != 0)
        return QStringLiteral("parameter %1 cannot be read (%2)").arg(v.Number()).arg(v.LastErrorText());
    return {};
}

// 17 significant digits tell any two doubles apart: with 6, a mismatch of 0.3 and
// 0.30000000000000004 would print as 0.3 against 0.3.
QString number(double v) {
    return QString::number(v, 'g', 17);
}

} // namespace

QString nodeLabel(const netlib::PhysDriveObj& node) {
    const QString name = node.UserID();
    return name.isEmpty() ? QStringLiteral("Node %1").arg(node.NodeNumber())
                          : QStringLiteral("Node %1 (%2)").arg(node.NodeNumber()).arg(name);
}

// The file is loaded first, so the record's three values are written last and stand whatever the
// load leaves in them. An exception part way leaves the node partly written.
void putBack(netlib::PhysDriveObj& node, const QString& backup, const FlashRecoveryStore::Record& record) {
    node.LoadConfigFile(backup, false);
    node.setConfigFileName(record.configFileName);
    node.setUserID(record.userId);
    node.Param(58)->Value()->setDblValue(record.nv58);
}

// Stops at the first difference: the file's parameters in file order, then the user ID, the motor
// file name and parameter 58 from the record.
QString readBackFault(netlib::PhysDriveObj& node, const QString& backup, const FlashRecoveryStore::Record& record) {
    QFile f(backup);
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("the kept motor file %1 cannot be read").arg(backup);
    QXmlStreamReader xml(f.read(1024 * 1024));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("motorFile"))
        return QStringLiteral("the kept motor file %1 is not a motor file").arg(backup);
    int values = 0;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("param")) {
            xml.skipCurrentElement();
            continue;
        }
        // Taken before skipCurrentElement moves the reader on and the element's attributes are
        // gone.
        const auto a = xml.attributes();
        const int n = a.value(QStringLiteral("number")).toInt();
        // The attribute's presence decides, so an empty kept text is still compared as text and
        // not as the number 0.
        const bool isText = a.hasAttribute(QStringLiteral("text"));
        const QString text = a.value(QStringLiteral("text")).toString();
        const double value = a.value(QStringLiteral("value")).toDouble();
        xml.skipCurrentElement();
        ++values;
        if (!node.ParamExists(n)) return QStringLiteral("the motor has no parameter %1").arg(n);
        netlib::ValueObj* v = node.Param(n);
        if (const QString unread = readFault(*v); !unread.isEmpty()) return unread;
        if (isText && v->textValue() != text)
            return QStringLiteral("parameter %1 reads \"%2\" where the kept configuration holds \"%3\"")
                .arg(n)
                .arg(v->textValue(), text);
        if (!isText && v->raw() != value)
            return QStringLiteral("parameter %1 reads %2 where the kept configuration holds %3")
                .arg(n)
                .arg(number(v->raw()), number(value));
    }
    // The loop ends alike at the closing tag and at an XML error; without this check a file cut
    // off after ten matching parameters would pass.
    if (xml.hasError()) return QStringLiteral("the kept motor file %1 is damaged (%2)").arg(backup, xml.errorString());
    // With no parameter compared, nothing could have differed, so an empty file must not count as
    // a match.
    if (values == 0) return QStringLiteral("the kept motor file %1 holds no configuration").arg(backup);
    if (node.UserID() != record.userId)
        return QStringLiteral("its name reads \"%1\" where \"%2\" was kept").arg(node.UserID(), record.userId);
    if (node.ConfigFileName() != record.configFileName)
        return QStringLiteral("its motor file name reads \"%1\" where \"%2\" was kept")
            .arg(node.ConfigFileName(), record.configFileName);
    netlib::ValueObj* p58 = node.Param(58);
    if (const QString unread = readFault(*p58); !unread.isEmpty()) return unread;
    if (p58->Value()->DblValue() != record.nv58)
        return QStringLiteral("parameter 58 reads %1 where the kept configuration holds %2")
            .arg(number(p58->Value()->DblValue()), number(record.nv58));
    return {};
}

QString keptFault(netlib::PhysDriveObj& node) {
    return node.WaitCommittedKept(KeptWaitMs);
}

// readsBack is set before the wait, so a caller can tell wrong values from right ones the motor
// has not confirmed as kept.
QString forgetOnceKept(netlib::PhysDriveObj& node, const FlashRecoveryStore& store, const QString& backup,
                       const FlashRecoveryStore::Record& record, bool recorded, bool* readsBack) {
    const int number = node.NodeNumber();
    QString fault = readBackFault(node, backup, record);
    if (readsBack) *readsBack = fault.isEmpty();
    if (!fault.isEmpty()) {
        trace(QStringLiteral("node %1 does not read back as kept: %2").arg(number).arg(fault));
        return fault;
    }
    // Read back equal: the motor holds it now; what is kept of it goes only once the motor keeps it.
    trace(QStringLiteral("node %1 reads back as kept in %2; the motor is asked to keep it").arg(number).arg(backup));
    fault = keptFault(node);
    if (!fault.isEmpty()) {
        fault = QStringLiteral("the motor did not say that it keeps it (%1)").arg(fault);
        trace(QStringLiteral("node %1: %2; %3 stays").arg(number).arg(fault, backup));
        return fault;
    }
    // forget works out both paths from the record's serial number, so with recorded set, backup
    // must be the store's own path for that motor.
    if (recorded) store.forget(record.serial, false);
    else
        FlashRecoveryStore::removeBackup(backup);
    trace(QStringLiteral("node %1 keeps its configuration; %2 goes").arg(number).arg(backup));
    return {};
}

QList<Pending> pendingRestores(netlib::NetLib& net, const FlashRecoveryStore& store) {
    QList<Pending> pending;
    for (netlib::PhysDriveObj* n : net.Nodes()) {
        if (!n) continue;
        // Caught per node: one that cannot be read is traced and skipped, and the rest are still
        // checked.
        try {
            if (!n->IsOnline() || BootLoaderNode::RunsOnlyBootLoader(*n) || !n->ParamExists(59)) continue;
            const double serial = n->Param(59)->Value()->DblValue();
            store.dropLoneRecord(serial);
            if (const auto kept = store.find(serial)) pending.append({n, *kept, store.backupPath(serial)});
        } catch (const netlib::OutsideError& e) {
            trace(QStringLiteral("node %1 not checked: %2").arg(n->NodeNumber()).arg(e.description()));
        }
    }
    return pending;
}

QString restore(const Pending& p, const FlashRecoveryStore& store) {
    netlib::PhysDriveObj& node = *p.node;
    try {
        if (node.EnableReq())
            return QStringLiteral("its drive is enabled: disable it (Action > Disable All, Ctrl+D), then restore "
                                  "it");
        // Reset before putBack; the other way round it would undo the values just written.
        node.ResetConfig();
        putBack(node, p.backup, p.record);
    } catch (const netlib::OutsideError& e) {
        return e.description();
    }
    return forgetOnceKept(node, store, p.backup, p.record, true);
}

} // namespace halvane::FlashRestore
