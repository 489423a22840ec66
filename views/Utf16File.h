#pragma once

#include <QByteArray>
#include <QString>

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

/// Creates or truncates `path` and writes `bytes` in one write; the file is closed on
/// return, whatever happened.
[[nodiscard]] FileWriteResult writeWholeFile(const QString &path, const QByteArray &bytes);
