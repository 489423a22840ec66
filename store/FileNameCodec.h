#pragma once

#include <QByteArray>
#include <QString>

/// @short File and folder names between the file system's bytes and text, losslessly.
///
/// Linux names are byte strings that need not be valid UTF-8. Valid UTF-8 is decoded as
/// usual; every byte that is not part of a valid sequence becomes the lone low surrogate
/// U+DC80..U+DCFF of its value, and encoding turns those back into the same byte. So a
/// path decoded from a directory listing opens the same file again, which
/// QFile::decodeName/encodeName cannot promise (they replace such bytes with U+FFFD).
/// Every path the store hands out is in this form: open it with encode(), not QFile.
class FileNameCodec {
public:
    static QString decode(const QByteArray &bytes);
    static QString decode(const char *bytes, qsizetype size);
    static QByteArray encode(const QString &name);
};
