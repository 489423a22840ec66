#include "export/DxlUnid.h"

#include <QCryptographicHash>

namespace dxl {

namespace {

QByteArray unid(QByteArrayView kind, const QByteArray &digest, const QString &folder,
                int occurrence)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The kind keeps the two families apart; the NUL bytes keep the fields apart.
    hash.addData(kind);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(digest);
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(folder.toUtf8());
    if (occurrence > 0) {
        hash.addData(QByteArrayView("\0", 1));
        hash.addData(QByteArray::number(occurrence));
    }
    return hash.result().left(16).toHex().toUpper();
}

} // namespace

QByteArray unidFromSource(const QByteArray &sha256, const QString &folder, int occurrence)
{
    return unid("source", sha256, folder, occurrence);
}

QByteArray unidFromContent(const QByteArray &contentSha256, const QString &folder, int occurrence)
{
    return unid("content", contentSha256, folder, occurrence);
}

} // namespace dxl
