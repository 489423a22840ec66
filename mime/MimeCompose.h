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
    struct Attachment {
        QString name;
        QByteArray content;
    };
    QList<Attachment> attachments;
};

/// Writes the mail as one RFC 5322 message: header fields from the memo, then the body
/// (text, or text and HTML as multipart/alternative) and the attachments in a
/// multipart/mixed. Every part is transfer-encoded and every header field encoded, so
/// the result is 7-bit text with CRLF line ends: it can stand in any text document.
QByteArray composeMessage(const ComposedMail &mail);

} // namespace mime
