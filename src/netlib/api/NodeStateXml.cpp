/*
 * Builds the complete document in memory from the node's present values, then passes the bytes to
 * the file writer in a single call. An error raised before that call therefore leaves the target
 * file untouched.
 */
#include "netlib/api/NodeStateXml.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/ValueObj.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QXmlStreamWriter>

namespace netlib::NodeStateXml {

void write(const PhysDriveObj& node, const QString& path) {
    // Names the origin in both errors below, for example "nodeZORBMotor:ExportStateXML".
    const QString source = QStringLiteral("%1:ExportStateXML").arg(node.typeName());
    if (!node.IsOnline())
        throw OutsideError(NetErrors::NodeNotResponding, source,
                           NetErrors::ErrorText(NetErrors::NodeNotResponding));
    QByteArray bytes;
    QXmlStreamWriter x(&bytes);
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("DriveState"));
    x.writeAttribute(QStringLiteral("node"), QString::number(node.NodeNumber()));
    x.writeAttribute(QStringLiteral("userId"), node.UserID());
    x.writeAttribute(QStringLiteral("model"), node.ModelText());
    x.writeAttribute(QStringLiteral("firmware"), node.FirmwareRevision());
    x.writeAttribute(QStringLiteral("chip"), node.FirmwareVersionText());
    x.writeAttribute(QStringLiteral("type"), QString::number(node.NodeType()));
    const auto& params = node.ParamsByName();
    // NetList is 1-based and Item(0) raises, so both loops run from 1 through Count; an empty list
    // just adds no elements.
    for (int i = 1; i <= params.Count(); ++i) {
        const ValueObj* v = params.Item(i);
        x.writeStartElement(QStringLiteral("Param"));
        x.writeAttribute(QStringLiteral("number"), QString::number(v->Number()));
        x.writeAttribute(QStringLiteral("name"), v->ParamName());
        // A text parameter is written as its text, any other as its raw number formatted by
        // numberText.
        x.writeAttribute(QStringLiteral("value"),
                         v->isTextValue() ? v->textValue() : TuneXmlElement::numberText(v->raw()));
        x.writeAttribute(QStringLiteral("unit"), v->Units());
        const auto& fields = v->Fields();
        for (int k = 1; k <= fields.Count(); ++k) {
            const FieldObj* fld = fields.Item(k);
            // writeEmptyElement still accepts the attributes that follow and needs no end call, so
            // the writeEndElement after this loop closes Param. Param's own attributes must be
            // written before its first Field.
            x.writeEmptyElement(QStringLiteral("Field"));
            x.writeAttribute(QStringLiteral("name"), fld->FieldName());
            x.writeAttribute(QStringLiteral("value"), QString::number(fld->FieldVal()));
            x.writeAttribute(QStringLiteral("text"), fld->ValueText());
        }
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndDocument();
    int error = 0;
    QString why;
    // The document must be ended before this point, since bytes is written as it stands. A false
    // return becomes WriteFailed, with the message built from path and error.
    if (!platform::writeWholeWaiting(path, bytes, error, why, {.userFile = true}))
        throw OutsideError(NetErrors::WriteFailed, source, platform::notSavedText(path, error));
}

} // namespace netlib::NodeStateXml
