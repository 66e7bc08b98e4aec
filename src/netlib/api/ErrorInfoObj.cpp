#include "netlib/api/ErrorInfoObj.h"

#include "netlib/api/OutsideError.h"

namespace netlib {

ErrorInfoObj::ErrorInfoObj(QObject* parent) : NetObject(parent) {
}

void ErrorInfoObj::SetFromErr(const OutsideError& err) {
    m_code = err.number();
    m_text = err.description();
    m_caption = captionOf(err.source());
}

QString ErrorInfoObj::captionOf(const QString& source) {
    // The object part of "Object:Member" or "Object.Member".
    QString object = source.section(QLatin1Char(':'), 0, 0).section(QLatin1Char('.'), 0, 0).trimmed();
    if (object == QLatin1String("PhysDriveObj") || object.startsWith(QLatin1String("node"))) return QStringLiteral("Motor");
    if (object.endsWith(QLatin1String("Obj"))) object.chop(3);
    // "MotorFile" -> "Motor File"; a run of capitals stays one word ("XMLFile" -> "XML File").
    QString words;
    for (qsizetype i = 0; i < object.size(); ++i) {
        const QChar c = object[i];
        const bool startsWord = i > 0 && c.isUpper() &&
                                (object[i - 1].isLower() || (i + 1 < object.size() && object[i + 1].isLower()));
        if (startsWord) words += QLatin1Char(' ');
        words += c;
    }
    return words.isEmpty() ? source : words;
}

} // namespace netlib
