#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace mime {

/// @short What a mail memo holds, for writing it back as one MIME message.
struct ComposedMail {
    QString from;
    QStringList to, cc, bcc; ///< one address each
    QString subject;
    QDateTime date;       ///< invalid: no Date field
    QByteArray messageId; ///< without angle brackets; empty: none
    QString text;         ///< the text body
    QByteArray html;      ///< UTF-8; empty: text only
    QStringList attachmentNames;
    /// The multipart boundary; a fixed one keeps the output of the same memo the same.
    /// It must not occur in the text, which holds only transfer-encoded parts: a
    /// boundary that starts with "=_" cannot occur in quoted-printable or base64.
    QByteArray boundary;
};

/// @short One MIME message, written in pieces so that attachments of any size can be
/// encoded by the caller a piece at a time: `head`, then for each attachment its
/// `partHeads` entry followed by its content in base64 lines of 76 characters, each
/// ending in CRLF, then `tail`.
///
/// The message has header fields from the memo, then a multipart/mixed of the body (the
/// text, or text and HTML as multipart/alternative) and the attachments. Every part is
/// transfer-encoded and every header field encoded, so the whole is 7-bit text with
/// CRLF line ends: it can stand in any text document.
struct ComposedMessage {
    QByteArray head;
    QList<QByteArray> partHeads;
    QByteArray tail;
};

ComposedMessage composeMessage(const ComposedMail &mail);

} // namespace mime
