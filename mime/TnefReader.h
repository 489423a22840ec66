#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace mime {

struct MimeLeaf;

/// @short What an Outlook TNEF file (winmail.dat, application/ms-tnef) wraps: the
/// message's attachments, and often its body, which no other reader shows.
struct TnefContent {
    struct File {
        QString name; ///< the long file name where there is one; may be empty
        QByteArray content;
    };
    /// False when the bytes are no TNEF the library can read; the rest is then empty
    /// and `problem` says why.
    bool readable = false;
    QString problem;
    std::vector<File> files;
    /// The body in the forms the file holds it; each empty when absent.
    QByteArray html; ///< as written, in `htmlCharset` when it declares none
    QByteArray rtf;  ///< decompressed
    QString plain;
    QByteArray codePage; ///< charset name of the file's 8-bit text ("windows-1252" ...)

    static TnefContent read(QByteArrayView bytes);
};

/// Whether a leaf is a TNEF file: by its type, or by the name Outlook gives it.
bool isTnef(const MimeLeaf &leaf);

} // namespace mime
