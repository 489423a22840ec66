#pragma once

#include <QByteArray>
#include <QStringList>

/// @short Stored form of list values (text and date-time lists): one value as itself,
/// any other number of values as a JSON array of strings.
namespace nsfcodec {

QByteArray encodeList(const QStringList &values);
/// `count` is the stored value_count.
QStringList decodeList(const QByteArray &stored, int count);

} // namespace nsfcodec
