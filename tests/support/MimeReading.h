#pragma once

// Header-only, so that the fuzzer, which is built without the tests, can use it too.

#include "mime/MimeMessage.h"

#include <QStringList>

namespace testsupport {

/// Everything a reading of the message yields, a line each, for comparing two readings:
/// the header fields the engine asks for, the counts, the preamble, and every leaf with
/// its decoded content.
inline QStringList mimeReading(const QByteArray &bytes, mime::MimeMessage::Reading how)
{
    const mime::MimeMessage message(bytes, how);
    QStringList out;
    for (const char *name : {"From", "To", "CC", "BCC", "Subject", "Date", "Message-ID",
                             "Content-Type", "X-Mailer", "Received", "Nonexistent"})
        out << QString::fromLatin1(name) + ": " + message.header(name).value_or("<absent>") +
                   " | " + QString::fromLatin1(message.rawHeader(name).value_or("<absent>"));
    out << QStringLiteral("fields %1, truncated %2 %3")
               .arg(message.headerFieldCount())
               .arg(message.wasTruncated())
               .arg(message.truncation());
    out << QStringLiteral("preamble ") + QString::fromLatin1(message.preamble().toHex());
    for (std::size_t i = 0; i < message.leaves().size(); ++i) {
        const mime::MimeLeaf &l = message.leaves()[i];
        QString problem;
        const QByteArray content = message.content(i, &problem);
        out << QStringList{QString::fromLatin1(l.contentType),
                           QString::fromLatin1(l.mainType),
                           QString::fromLatin1(l.charset),
                           QString::fromLatin1(l.disposition),
                           l.nameParam,
                           l.filenameParam,
                           QString::fromLatin1(l.contentId),
                           QString::number(l.encodedSize),
                           l.enclosedSubject,
                           QString::number(l.inAlternative),
                           QString::number(l.alternativeGroup),
                           QString::number(l.alternativeBranch),
                           problem,
                           QString::fromLatin1(content.toHex())}
                   .join(QLatin1Char('|'));
    }
    return out;
}

} // namespace testsupport
