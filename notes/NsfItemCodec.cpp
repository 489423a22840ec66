#include "notes/NsfItemCodec_p.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace nsfcodec {

QByteArray encodeList(const QStringList &values)
{
    // The single value, by far the most common case, stays readable in the sqlite3
    // shell and costs no escaping.
    if (values.size() == 1)
        return values.front().toUtf8();
    return QJsonDocument(QJsonArray::fromStringList(values)).toJson(QJsonDocument::Compact);
}

QStringList decodeList(const QByteArray &stored, int count)
{
    if (count == 1)
        return {QString::fromUtf8(stored)};
    const QJsonDocument document = QJsonDocument::fromJson(stored);
    if (!document.isArray())
        return {QString::fromUtf8(stored)}; // not written by us; show what is there
    QStringList values;
    for (const QJsonValue &value : document.array())
        values.append(value.toString());
    return values;
}

} // namespace nsfcodec
