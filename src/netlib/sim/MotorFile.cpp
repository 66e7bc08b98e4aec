/*
 * Saves the parameters of simulated nodes to XML motor files, loads them back from motor or
 * network files, and resets nodes to their factory defaults. A load parses the whole file into
 * Content, turns it into a list of Steps checked against the node, asks its questions and then
 * hands the list to apply, which does the writing. Faults in the file, settings held by a
 * procedure and open questions are therefore raised before a value changes. A reset builds its
 * Steps from the parameter table and goes through the same apply, which puts values back when a
 * write fails part-way.
 */
#include "netlib/sim/MotorFile.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/ProcedureWrites.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SettingName.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/ParamTable.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimNode.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <cmath>
#include <functional>
#include <map>

namespace netlib::sim::MotorFile {

namespace {

const QString kSource = QStringLiteral("MotorFile");

QString notLoadedText(const QString& path) {
    return QStringLiteral("The file %1 was not loaded").arg(QDir::toNativeSeparators(path));
}

// Faults found in a file end here, so the caller sees one error code, ReadFailed, with the path
// and the fault in the text.
[[noreturn]] void refuse(const QString& path, const QString& fault) {
    throw OutsideError(NetErrors::ReadFailed, kSource,
                       QStringLiteral("The file %1 was not loaded: %2.").arg(QDir::toNativeSeparators(path), fault));
}

// Raises a condition the caller may put to the user under its own code. The check argument of
// load, save and loadNetwork decides whether these are raised.
[[noreturn]] void question(std::int32_t code, const QString& text) {
    throw OutsideError(code, kSource, text);
}

/// Registers the node keeps itself although they are writable and kept over a
/// reset: the change counter and the enable requests. A file never carries
/// them, so loading one can never enable the drive.
bool nodeOwned(int number) {
    return number == 58 || number == 265 || number == 407;
}


// 17 significant digits bring any finite double back unchanged when the text is parsed again. 3000
// stays "3000", while 0.1 becomes "0.10000000000000001".
QString valueText(double v) {
    return QString::number(v, 'g', 17);
}

// Pads to eight hex digits, so 0x1070014 is written as 0x01070014. Just the digits are put in
// upper case; the prefix keeps its small x, and the reader takes the number base from it.
QString firmwareText(std::uint32_t v) {
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

// ---- reading ---------------------------------------------------------------

/// Reads an element's attribute that must be there.
QString required(const QXmlStreamAttributes& a, const QString& name, const QString& element,
                 const std::function<void(const QString&)>& fail) {
    // Relies on fail raising: if it returned, a missing attribute would pass as an empty string.
    // The same holds for the other uses of fail in the parser and in plan.
    if (!a.hasAttribute(name)) fail(QStringLiteral("the %1 entry has no %2").arg(element, name));
    return a.value(name).toString();
}

/// Parses the <motorFile> element the reader stands on (its start tag already read).
Content readMotorElement(QXmlStreamReader& xml, const std::function<void(const QString&)>& fail) {
    // On return the reader stands on the end tag of motorFile, which lets loadNetwork go on with
    // whatever follows the element. Unknown entries, a second node entry and repeated parameter
    // numbers are refused rather than skipped. Nothing is compared with a real node here; that is
    // the work of plan.
    const QXmlStreamAttributes root = xml.attributes();
    if (root.value(QStringLiteral("format")) != QLatin1String(kFormat))
        fail(QStringLiteral("it is not a motor file"));
    if (root.value(QStringLiteral("version")) != QString::number(kVersion))
        fail(QStringLiteral("motor file version \"%1\" is not supported (only %2)")
                 .arg(root.value(QStringLiteral("version")).toString())
                 .arg(kVersion));
    Content c;
    bool haveNode = false;
    QSet<int> seen;
    while (xml.readNextStartElement()) {
        const QXmlStreamAttributes a = xml.attributes();
        const QString line = QString::number(xml.lineNumber());
        if (xml.name() == QLatin1String("node")) {
            if (haveNode) fail(QStringLiteral("line %1: a second node entry").arg(line));
            haveNode = true;
            c.nodeClass = required(a, QStringLiteral("class"), QStringLiteral("node"), fail);
            bool ok = false;
            c.nodeType = required(a, QStringLiteral("type"), QStringLiteral("node"), fail).toInt(&ok);
            if (!ok) fail(QStringLiteral("line %1: the node type is not a number").arg(line));
            c.model = required(a, QStringLiteral("model"), QStringLiteral("node"), fail);
            c.chip = required(a, QStringLiteral("chip"), QStringLiteral("node"), fail);
            // Base 0 takes the base from the prefix, so both the written 0x form and a plain
            // decimal number are accepted.
            c.firmware = required(a, QStringLiteral("firmware"), QStringLiteral("node"), fail).toUInt(&ok, 0);
            if (!ok) fail(QStringLiteral("line %1: the firmware version is not a number").arg(line));
            c.hardwareId = required(a, QStringLiteral("hardwareId"), QStringLiteral("node"), fail);
            c.serial = required(a, QStringLiteral("serial"), QStringLiteral("node"), fail).toDouble(&ok);
            if (!ok) fail(QStringLiteral("line %1: the serial number is not a number").arg(line));
            // The one optional attribute of the node entry; when it is absent the user ID is left
            // empty.
            c.userId = a.value(QStringLiteral("userId")).toString();
            // Moves on to the end tag of this entry. Without it the next readNextStartElement
            // would meet that end tag, return false and end the loop after the first entry.
            xml.skipCurrentElement();
        } else if (xml.name() == QLatin1String("param")) {
            Entry e;
            bool ok = false;
            e.number = required(a, QStringLiteral("number"), QStringLiteral("parameter"), fail).toInt(&ok);
            if (!ok) fail(QStringLiteral("line %1: a parameter number is not a number").arg(line));
            if (seen.contains(e.number)) fail(QStringLiteral("parameter %1 is given twice").arg(e.number));
            seen.insert(e.number);
            // The presence of the attribute decides, not its content, so an empty text is still a
            // text value. An entry carrying both text and value counts as text.
            if (a.hasAttribute(QStringLiteral("text"))) {
                e.isText = true;
                e.text = a.value(QStringLiteral("text")).toString();
            } else {
                if (!a.hasAttribute(QStringLiteral("value")))
                    fail(QStringLiteral("parameter %1 has no value").arg(e.number));
                e.value = a.value(QStringLiteral("value")).toDouble(&ok);
                if (!ok || !std::isfinite(e.value))
                    fail(QStringLiteral("the value of parameter %1 is not a number").arg(e.number));
            }
            c.params.append(e);
            xml.skipCurrentElement();
        } else {
            fail(QStringLiteral("line %1: unknown entry <%2>").arg(line, xml.name().toString()));
        }
    }
    // The loop also ends on malformed XML. Testing for that first reports the real fault and its
    // line instead of a missing node entry.
    if (xml.hasError()) fail(xml.errorString() + QStringLiteral(" (line %1)").arg(xml.lineNumber()));
    if (!haveNode) fail(QStringLiteral("the node entry is missing"));
    return c;
}

// Returns the file's bytes or raises; a file holding nothing but white space counts as empty.
QByteArray readWhole(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) refuse(path, QStringLiteral("the file does not exist"));
    if (info.isDir()) refuse(path, QStringLiteral("it is a folder"));
    // A motor file is a few kilobytes, a network file of many nodes some hundred:
    // anything far larger is not one, and is not read.
    const auto tooLarge = [&](qint64 size) {
        refuse(path, QStringLiteral("it holds %1 bytes, more than the %2 bytes of any motor or network file")
                         .arg(size)
                         .arg(kMaxFileBytes));
    };
    if (info.size() > kMaxFileBytes) tooLarge(info.size());
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) refuse(path, f.errorString());
    // Asking for one byte more than the limit shows whether the file is larger than allowed, even
    // if it grew after the size test above, and still bounds the memory used.
    const QByteArray data = f.read(kMaxFileBytes + 1);
    if (data.size() > kMaxFileBytes) tooLarge(f.size());
    if (data.trimmed().isEmpty()) refuse(path, QStringLiteral("the file is empty"));
    return data;
}

// ---- checking against a node and writing ----------------------------------

/// One value the load will write, with what it replaces.
struct Step {
    SimNode* node = nullptr;
    // Neither pointer is owned. The node and its parameter must outlive the list, because apply
    // uses them again when it puts values back.
    ValueObj* v = nullptr;
    Entry next;
    Entry before;
};

/// Checks content against the node; the steps that would write it.
QVector<Step> plan(SimNode& node, const Content& c, const std::function<void(const QString&)>& fail) {
    // Either every entry passes and the full list is returned, or fail raises and there is no
    // list. Nothing is written here.
    QVector<Step> steps;
    std::map<int, Entry> ordered;
    // The map puts the steps in ascending parameter order, whatever the order of entries in the
    // file, so writes and error reports do not depend on how the file was arranged.
    for (const Entry& e : c.params) ordered[e.number] = e;
    for (const auto& [number, e] : ordered) {
        ValueObj* v = node.param(number);
        if (!v) fail(QStringLiteral("this node has no parameter %1").arg(number));
        // The same rule capture uses to choose what it saves, so a file that names a read-only,
        // volatile or node-owned parameter is refused as a whole.
        if (!inFile(*v)) fail(QStringLiteral("parameter %1 (%2) cannot be written").arg(number).arg(v->Description()));
        if (e.isText != v->isTextValue())
            fail(QStringLiteral("parameter %1 (%2) needs a %3 value")
                     .arg(number)
                     .arg(v->Description(), v->isTextValue() ? QStringLiteral("text") : QStringLiteral("numeric")));
        // A parameter may have an off value outside its normal range. The message names that value
        // as well when there is one, as in "outside -1, or 0 to 100".
        if (!e.isText && !v->allows(e.value))
            fail(QStringLiteral("the value %1 of parameter %2 (%3) is outside %4%5 to %6")
                     .arg(valueText(e.value))
                     .arg(number)
                     .arg(v->Description())
                     .arg(v->hasOffValue() ? valueText(v->offValue()) + QStringLiteral(", or ") : QString())
                     .arg(valueText(v->minValue()), valueText(v->maxValue())));
        // The range test does not catch fractions: with limits 0 to 10, 2.5 passes above and is
        // refused here, while 2.0 is accepted.
        if (!e.isText && v->IsInteger() && e.value != std::trunc(e.value))
            fail(QStringLiteral("the value %1 of parameter %2 (%3) is not a whole number")
                     .arg(valueText(e.value))
                     .arg(number)
                     .arg(v->Description()));
        Step s;
        s.node = &node;
        s.v = v;
        s.next = e;
        // Taken at planning time, this is the value apply puts back. A change made to the
        // parameter between plan and apply would be lost if the load then failed.
        s.before = Entry{number, v->raw(), v->textValue(), v->isTextValue()};
        steps.append(s);
    }
    return steps;
}

/// The node's file state, put back when a write fails part-way.
struct NodeFileState {
    SimNode* node;
    QString file;
    bool modified;
    double counter;
};

NodeFileState fileState(SimNode& node) {
    // Parameter 58 is the change counter, which files never carry, so it is remembered here apart
    // from the steps. A node without that parameter gets 0.
    return {&node, node.configFileName(), node.configModified(), node.param(58) ? node.param(58)->raw() : 0};
}

/// The node's refusal of one value of the file, raised again with the file, the
/// parameter and the value named (the node's code kept).
[[noreturn]] void refusedByNode(const OutsideError& e, const Step& s, const QString& notLoaded) {
    const QString value = s.next.isText ? QStringLiteral("\"%1\"").arg(s.next.text) : valueText(s.next.value);
    QString node;
    if (s.node && s.node->api())
        node = QStringLiteral(" of node %1").arg(s.node->api()->NodeNumber());
    throw OutsideError(e.number(), e.source(),
                       QStringLiteral("%1: the motor%2 refused the value %3 of parameter %4 (%5): %6.")
                           .arg(notLoaded, node, value)
                           .arg(s.v->Number())
                           .arg(s.v->Description(), e.description()));
}

/// Writes every step; the node's own checks (reachable, injected faults) run for
/// all steps first. A failure part-way puts back the values already written
/// and raises the failure, naming the file, the parameter and the value.
/// notLoaded: what the failure means ("The file ... was not loaded").
void apply(const QVector<Step>& steps, const QVector<NodeFileState>& states, const QString& notLoaded) {
    // This pass writes nothing. A refusal here therefore needs no putting back, even when it
    // concerns the last step of the last node.
    for (const Step& s : steps) {
        try {
            // A text step has no number to check, so the parameter's present raw value stands in
            // for it.
            const double value = s.next.isText ? s.v->raw() : s.next.value;
            vetNodeWrite(*s.v, value);
            s.node->checkWrite(*s.v, value);
        } catch (const EditGuard::Refused&) {
            throw; // a setting a procedure holds: its reason as the policy gives it
        } catch (const OutsideError& e) {
            refusedByNode(e, s, notLoaded);
        }
    }
    // Counts completed writes, so it marks the end of what must be undone. If the third step
    // fails, done is 2 and steps 1 and 0 are put back, in reverse order; the failed step itself is
    // not touched.
    int done = 0;
    try {
        for (const Step& s : steps) {
            try {
                s.node->writeFromFile(*s.v, s.next.value, s.next.text, s.next.isText);
            } catch (const OutsideError& e) {
                refusedByNode(e, s, notLoaded);
            }
            ++done;
        }
    } catch (...) {
        for (int i = done - 1; i >= 0; --i) {
            // Each value has its own try block, so one that cannot be put back does not stop the
            // others and does not replace the failure that is being reported.
            try {
                const Entry& b = steps[i].before;
                steps[i].node->writeFromFile(*steps[i].v, b.value, b.text, b.isText, false);
            } catch (...) {
                // The node went away while putting back; its committed values stay.
                platform::DebugOutput::write(QStringLiteral("MotorFile: P%1 not put back: %2")
                                                 .arg(steps[i].v->Number())
                                                 .arg(currentFailureDescription()));
            }
        }
        // Done after the values are back, so file name, modified flag and counter end as they were
        // before the load, whatever the writes above did to them. This covers every node in
        // states, including those that had no write yet.
        for (const NodeFileState& st : states) st.node->restoreFileState(st.file, st.modified, st.counter);
        throw;
    }
}

/// Why a load of steps (notLoaded: what its refusal means, "The file x.mtr was not loaded") is
/// refused: the edit policy of the nodes' network refuses a change of a setting it changes (a
/// procedure holds it), as it refuses every write of it (ValueBackend::vetWrite). The first
/// refusal's reason, after every such setting; empty when none is refused.
QString heldRefusal(const QVector<Step>& steps, const QString& notLoaded) {
    // Just the first reason is kept, while the names of all refused settings are collected. With
    // two held settings the text lists both and closes with the reason for the first.
    QString first;
    QStringList held;
    // Comparing with the present value lets a file be loaded while a procedure runs, as long as it
    // leaves the held settings as they are.
    for (const Step& s : steps) {
        // A text is no setting a procedure holds; a value the setting has already changes nothing.
        if (s.next.isText || s.next.value == s.v->raw()) continue;
        const QString why = EditGuard::refusal(*s.v, s.next.value);
        if (why.isEmpty()) continue;
        if (first.isEmpty()) first = why;
        held << SettingName::of(*s.v);
    }
    if (first.isEmpty()) return {};
    return QStringLiteral("%1: it changes settings a procedure holds (%2). %3")
        .arg(notLoaded, held.join(QStringLiteral(", ")), first);
}

// Gives the bare file name, where notLoadedText gives the full path in native form.
QString fileNotLoaded(const QString& path) {
    return QStringLiteral("The file %1 was not loaded").arg(QFileInfo(path).fileName());
}

const QString kDefaultsNotLoaded = QStringLiteral("The factory defaults were not loaded");

/// A load that heldRefusal refuses writes nothing and raises, before any question is asked.
void refuseHeld(const QVector<Step>& steps, const QString& notLoaded) {
    if (const QString why = heldRefusal(steps, notLoaded); !why.isEmpty()) throw EditGuard::Refused(kSource, why);
}

// Raises at the first condition that applies, in the order enabled, model, firmware. A file that
// differs in both model and firmware is therefore reported for the model alone.
void checkQuestions(SimNode& node, const Content& c, const QString& path) {
    PhysDriveObj* api = node.api();
    const QString name = QFileInfo(path).fileName();
    if (node.enableReq())
        question(NetErrors::LoadWhileEnabled,
                 QStringLiteral("The drive is enabled; the configuration file %1 was not loaded.").arg(name));
    if (c.model != api->ModelText())
        question(NetErrors::LoadOtherModel,
                 QStringLiteral("The file %1 was made for the model \"%2\"; this node is \"%3\".\n\nLoad it anyway?")
                     .arg(name, c.model, api->ModelText()));
    if (c.firmware != api->FirmwareVersion())
        question(NetErrors::LoadOtherFirmware,
                 QStringLiteral("The file %1 was saved from firmware %2; this node runs %3.\n\nLoad it anyway?")
                     .arg(name, firmwareText(c.firmware), firmwareText(api->FirmwareVersion())));
}

// The counterpart of readMotorElement: names and forms of the attributes must stay in step between
// the two, since the reader refuses unknown entries and missing attributes.
void writeMotorElement(QXmlStreamWriter& xml, const Content& c) {
    xml.writeStartElement(QStringLiteral("motorFile"));
    xml.writeAttribute(QStringLiteral("format"), QLatin1String(kFormat));
    xml.writeAttribute(QStringLiteral("version"), QString::number(kVersion));
    xml.writeStartElement(QStringLiteral("node"));
    xml.writeAttribute(QStringLiteral("class"), c.nodeClass);
    xml.writeAttribute(QStringLiteral("type"), QString::number(c.nodeType));
    xml.writeAttribute(QStringLiteral("model"), c.model);
    xml.writeAttribute(QStringLiteral("chip"), c.chip);
    xml.writeAttribute(QStringLiteral("firmware"), firmwareText(c.firmware));
    xml.writeAttribute(QStringLiteral("hardwareId"), c.hardwareId);
    xml.writeAttribute(QStringLiteral("serial"), valueText(c.serial));
    xml.writeAttribute(QStringLiteral("userId"), c.userId);
    xml.writeEndElement();
    for (const Entry& e : c.params) {
        xml.writeStartElement(QStringLiteral("param"));
        xml.writeAttribute(QStringLiteral("number"), QString::number(e.number));
        // The choice of attribute carries the type of the value, as the reader tells text from
        // number by it alone.
        if (e.isText)
            xml.writeAttribute(QStringLiteral("text"), e.text);
        else
            xml.writeAttribute(QStringLiteral("value"), valueText(e.value));
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

// The document is built completely in memory before the path is touched, so an exception raised by
// body leaves an existing file as it was.
void saveAtomically(const QString& path, const std::function<void(QXmlStreamWriter&)>& body) {
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    body(xml);
    xml.writeEndDocument();
    int error = 0;
    QString why;
    if (!platform::writeWholeWaiting(path, bytes, error, why, {.userFile = true}))
        throw OutsideError(NetErrors::WriteFailed, kSource, platform::notSavedText(path, error));
}

} // namespace

// Decides for saving, loading and resetting alike which parameters take part. Narrowing it makes
// plan refuse older files that still name a parameter now left out.
bool inFile(const ValueObj& v) {
    return !v.IsReadOnly() && !v.IsVolatile() && v.byteWidth() <= 8 && !nodeOwned(v.Number());
}

// Removes the last suffix and its dot: "axis.v2.mtr" becomes "axis.v2". The suffix is looked for
// in the file name alone, so a dot in a folder name does no harm.
QString withoutExtension(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.isEmpty()) return path;
    return path.left(path.size() - suffix.size() - 1);
}

// Collects the node's identity and its current parameter values in ascending order of number.
// Parameters that cannot be read are left out, and their numbers go to unreadable if the caller
// passed a list.
Content capture(SimNode& node, QVector<int>* unreadable) {
    node.throwIfUnreachable("SaveConfigFile");
    PhysDriveObj* api = node.api();
    Content c;
    c.nodeClass = api->typeName();
    c.nodeType = api->NodeType();
    c.model = api->ModelText();
    c.chip = api->FirmwareVersionText();
    c.firmware = api->FirmwareVersion();
    c.hardwareId = api->HardwareID();
    c.serial = node.param(59) ? node.param(59)->raw() : 0;
    c.userId = node.userId();
    std::map<int, ValueObj*> ordered;
    // The collection counts from 1, so the loop runs up to and including Count.
    for (int i = 1; i <= node.paramsByName().Count(); ++i) {
        ValueObj* v = node.paramsByName().Item(i);
        if (inFile(*v)) ordered[v->Number()] = v;
    }
    for (const auto& [number, v] : ordered) {
        // The value is read from the node again before raw() and textValue() are taken; a result
        // other than 0 means that this failed.
        if (node.reread(*v) != 0) {
            if (unreadable) unreadable->append(number);
            continue;
        }
        c.params.append(Entry{number, v->raw(), v->textValue(), v->isTextValue()});
    }
    return c;
}

Content read(const QString& path) {
    const QByteArray data = readWhole(path);
    const auto fail = [&](const QString& fault) { refuse(path, fault); };
    QXmlStreamReader xml(data);
    // False means there is no root element. The parser's message is added when the cause is broken
    // XML rather than a document without content.
    if (!xml.readNextStartElement())
        fail(QStringLiteral("it is not a motor file") +
             (xml.hasError() ? QStringLiteral(" (%1)").arg(xml.errorString()) : QString()));
    if (xml.name() != QLatin1String("motorFile")) fail(QStringLiteral("it is not a motor file"));
    Content c = readMotorElement(xml, fail);
    while (!xml.atEnd()) xml.readNext();
    // The rest of the document has been read by now, so damage after the closing motorFile tag,
    // such as a second root element, is refused too.
    if (xml.hasError()) fail(xml.errorString() + QStringLiteral(" (line %1)").arg(xml.lineNumber()));
    return c;
}

void write(const QString& path, const Content& content) {
    saveAtomically(path, [&](QXmlStreamWriter& xml) { writeMotorElement(xml, content); });
}

// The order matters: refusals that no answer can lift come before the questions, so the user is
// not asked about a load that cannot happen.
void load(SimNode& node, const QString& path, bool check, const UserEdit* user) {
    node.throwIfUnreachable("LoadConfigFile");
    const Content c = read(path);
    const QVector<Step> steps = plan(node, c, [&](const QString& fault) { refuse(path, fault); });
    refuseHeld(steps, fileNotLoaded(path));
    if (check) checkQuestions(node, c, path);
    apply(steps, {fileState(node)}, notLoadedText(path));
    // Reached after every value has been written; a failed load leaves the node with its former
    // file name and modified flag.
    node.setConfigSaved(withoutExtension(path));
}

void save(SimNode& node, const QString& path, bool check) {
    node.throwIfUnreachable("SaveConfigFile");
    // Guards against replacing the saved settings of a different motor. A file with the same
    // serial number is overwritten without a question.
    if (check && QFileInfo(path).isFile()) {
        try {
            const Content old = read(path);
            const double serial = node.param(59) ? node.param(59)->raw() : 0;
            if (old.serial != serial)
                question(NetErrors::SaveFileExists,
                         QStringLiteral("The file %1 holds the configuration of another motor (serial %2).\n\n"
                                        "Overwrite it?")
                             .arg(QFileInfo(path).fileName(), valueText(old.serial)));
        } catch (const OutsideError& e) {
            // The question above is raised inside this try block, so it has to be passed on here,
            // while a failure to read the old file is dropped.
            if (e.number() == NetErrors::SaveFileExists) throw;
            // Not a motor file: the save dialog already asked before overwriting it.
        }
    }
    QVector<int> unreadable;
    const Content c = capture(node, &unreadable);
    write(path, c);
    node.setConfigSaved(withoutExtension(path));
    // Raised after the file is written and the node is marked as saved. A caller that gets
    // SaveIncomplete has a usable file on disk that lacks the parameters named.
    if (check && !unreadable.isEmpty()) {
        QStringList names;
        for (int n : unreadable)
            names << QStringLiteral("%1 (%2)").arg(n).arg(node.param(n)->Description());
        question(NetErrors::SaveIncomplete,
                 QStringLiteral("The configuration was saved to %1 without these parameters, which could not be "
                                "read: %2.")
                     .arg(QFileInfo(path).fileName(), names.join(QStringLiteral(", "))));
    }
}

/// The steps of a reset of node to the factory defaults.
QVector<Step> defaultSteps(SimNode& node) {
    // Shared by resetToDefaults and resetRefusal, so the answer given beforehand rests on the same
    // list the reset would write.
    QVector<Step> steps;
    std::map<int, ValueObj*> ordered;
    for (int i = 1; i <= node.paramsByName().Count(); ++i) {
        ValueObj* v = node.paramsByName().Item(i);
        // Text parameters are left out, so a reset keeps their content.
        if (inFile(*v) && !v->isTextValue()) ordered[v->Number()] = v;
    }
    for (const auto& [number, v] : ordered) {
        const ParamDef* d = ParamTable::find(node.api()->typeName(), number);
        // A parameter without an entry in the table for this node type has no known default and
        // keeps its value.
        if (!d) continue;
        Step s;
        s.node = &node;
        s.v = v;
        s.next = Entry{number, d->defaultValue, {}, false};
        s.before = Entry{number, v->raw(), {}, false};
        steps.append(s);
    }
    return steps;
}

void resetToDefaults(SimNode& node) {
    node.throwIfUnreachable("ResetConfig");
    const QVector<Step> steps = defaultSteps(node);
    refuseHeld(steps, kDefaultsNotLoaded);
    apply(steps, {fileState(node)}, kDefaultsNotLoaded);
    // After a reset the values no longer come from a file, so the node's file name is cleared, but
    // not before all writes have succeeded.
    node.setConfigFileName(QString());
}

// Tells beforehand whether a procedure would block the reset, without writing. An empty text means
// that no held setting stands in the way.
QString resetRefusal(SimNode& node) {
    return heldRefusal(defaultSteps(node), kDefaultsNotLoaded);
}

QString loadRefusal(SimNode& node, const QString& path) {
    try {
        const Content c = read(path);
        return heldRefusal(plan(node, c, [&](const QString& fault) { refuse(path, fault); }), fileNotLoaded(path));
    } catch (const OutsideError&) {
        // A file that cannot be read or does not fit the node also gives an empty text, so empty
        // does not promise that the load will succeed. load raises the fault itself.
        return {};
    }
}

// Treats the file as one unit for all the nodes it lists: it is parsed to the end and planned for
// each node before the first write. Nodes on the network that the file does not mention stay
// unchanged.
void loadNetwork(SimNetwork& net, const QString& path, bool check, const UserEdit* user) {
    const QByteArray data = readWhole(path);
    const auto fail = [&](const QString& fault) { refuse(path, fault); };
    QXmlStreamReader xml(data);
    if (!xml.readNextStartElement())
        fail(QStringLiteral("it is not a network file") +
             (xml.hasError() ? QStringLiteral(" (%1)").arg(xml.errorString()) : QString()));
    if (xml.name() != QLatin1String("networkFile") ||
        xml.attributes().value(QStringLiteral("format")) != QLatin1String(kNetworkFormat))
        fail(QStringLiteral("it is not a network file"));
    if (xml.attributes().value(QStringLiteral("version")) != QString::number(kVersion))
        fail(QStringLiteral("network file version \"%1\" is not supported (only %2)")
                 .arg(xml.attributes().value(QStringLiteral("version")).toString())
                 .arg(kVersion));
    QHash<int, SimNode*> byNumber;
    for (int i = 1; i <= net.nodes().Count(); ++i) {
        PhysDriveObj* n = net.nodes().Item(i);
        // A node whose backend is not a SimNode is stored as null and is later reported in the
        // same way as a number that is not on the network.
        byNumber.insert(n->NodeNumber(), dynamic_cast<SimNode*>(n->backend()));
    }
    QVector<std::pair<SimNode*, Content>> parts;
    QSet<int> seen;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("node"))
            fail(QStringLiteral("line %1: unknown entry <%2>").arg(xml.lineNumber()).arg(xml.name().toString()));
        bool ok = false;
        const int number = xml.attributes().value(QStringLiteral("number")).toInt(&ok);
        if (!ok) fail(QStringLiteral("line %1: a node entry has no node number").arg(xml.lineNumber()));
        if (seen.contains(number)) fail(QStringLiteral("node %1 is given twice").arg(number));
        seen.insert(number);
        SimNode* node = byNumber.value(number);
        if (!node) fail(QStringLiteral("there is no node %1 on the network").arg(number));
        // Each outer node entry carries the node number and wraps one complete motorFile element,
        // which has a node entry of its own inside.
        if (!xml.readNextStartElement() || xml.name() != QLatin1String("motorFile"))
            fail(QStringLiteral("node %1 holds no motor file").arg(number));
        const auto nodeFail = [&](const QString& fault) { fail(QStringLiteral("node %1: %2").arg(number).arg(fault)); };
        parts.append({node, readMotorElement(xml, nodeFail)});
        // Also moves the reader on: with nothing more inside, it stops at the end tag of this node
        // entry, and the outer loop can find the next one.
        if (xml.readNextStartElement()) fail(QStringLiteral("node %1 holds more than one motor file").arg(number));
    }
    // Tested before the empty list, so a file broken near its start is reported with its XML error
    // and line.
    if (xml.hasError()) fail(xml.errorString() + QStringLiteral(" (line %1)").arg(xml.lineNumber()));
    if (parts.isEmpty()) fail(QStringLiteral("it lists no node"));

    QVector<Step> steps;
    QVector<NodeFileState> states;
    for (const auto& [node, content] : parts) {
        // Every listed node must be reachable before any is written, or one missing node would
        // leave the network partly loaded.
        node->throwIfUnreachable("LoadNetworkFile");
        const int number = node->api()->NodeNumber();
        steps += plan(*node, content, [&](const QString& fault) { fail(QStringLiteral("node %1: %2").arg(number).arg(fault)); });
        states.append(fileState(*node));
    }
    refuseHeld(steps, fileNotLoaded(path));
    // The questions for all nodes come before the first write. The first one raised ends the call,
    // so a later node's question is not seen in that call.
    if (check)
        for (const auto& [node, content] : parts) checkQuestions(*node, content, path);
    // One call with the steps of all nodes makes the load all or nothing: if the third node
    // refuses a value, the values already written to the first two are put back as well.
    apply(steps, states, notLoadedText(path));
    // All listed nodes get the same name, that of the network file.
    for (const auto& [node, content] : parts) node->setConfigSaved(withoutExtension(path));
}

} // namespace netlib::sim::MotorFile
