#pragma once

#include <QByteArray>
#include <QString>

#include "store/OutputTarget.h"

/// @short The files the window writes in UTF-16 little-endian (the saved log, the list
/// report, the blank preview page): their encoding, and writing one whole.

/// Appends `text` as UTF-16 little-endian code units.
void appendUtf16Le(QByteArray &out, const QString &text);
/// The byte-order mark FF FE, then `text` as UTF-16 little-endian.
QByteArray utf16LeWithMark(const QString &text);

struct FileWriteResult {
    bool ok = false;
    QString error; ///< the system's description of the failure, with the file name
};

/// Writes `bytes` as the whole of `path`, replacing it only once they are all written;
/// a target that is a link, a FIFO, a device, a folder, a database or a message of
/// `inputs` is refused and left alone (outputtarget::refusal).
[[nodiscard]] FileWriteResult writeWholeFile(const QString &path, const QByteArray &bytes,
                                             const outputtarget::Inputs &inputs = {});
