#include "convert/PreviewDocument.h"

#include "convert/MessageContent.h"
#include "mime/MimeMessage.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

/// Declared first in the head: the page is always served as UTF-8, and the first
/// charset declaration is the one a browser honours, so a body's own (now wrong)
/// declaration further down is ignored.
const QString kCharsetMeta = QStringLiteral("<meta charset=\"utf-8\">");

QString withCharsetFirst(const QString &html)
{
    static const QRegularExpression head(QStringLiteral("<head(\\s[^>]*)?>"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = head.match(html);
    if (match.hasMatch() && match.capturedStart() < 4096) {
        QString out = html;
        out.insert(match.capturedEnd(), kCharsetMeta);
        return out;
    }
    return kCharsetMeta + html;
}

} // namespace

PreviewDocument PreviewDocument::build(const QByteArray &messageBytes, const QString &partUrlPrefix)
{
    PreviewDocument doc;
    const mime::MimeMessage message(messageBytes);
    const MessageContent content = readMessageContent(message);

    const QString html = content.htmlBody();
    const QString page = !html.isEmpty()
                             ? withCharsetFirst(rewriteCidReferences(html, partUrlPrefix))
                             : plainTextPage(content.plainBody());
    doc.m_html = page.toUtf8();

    const auto &leaves = message.leaves();
    for (std::size_t i : content.otherLeaves) {
        const mime::MimeLeaf &leaf = leaves[i];
        if (leaf.contentId.isEmpty() || doc.m_parts.contains(leaf.contentId))
            continue; // the first part of an id wins, as a reader would resolve it
        Part part;
        part.mediaType =
            leaf.contentType.isEmpty() ? QByteArray("application/octet-stream") : leaf.contentType;
        part.bytes = message.content(i);
        doc.m_parts.insert(leaf.contentId, std::move(part));
    }
    return doc;
}

std::optional<PreviewDocument::Part> PreviewDocument::part(const QByteArray &contentId) const
{
    const auto it = m_parts.constFind(contentId);
    if (it == m_parts.constEnd())
        return std::nullopt;
    return *it;
}

QString PreviewDocument::rewriteCidReferences(const QString &html, const QString &partUrlPrefix)
{
    // An attribute value (quoted or not) or a CSS url() that starts with "cid:"; the id
    // runs to the closing quote, parenthesis, blank or end of tag.
    static const QRegularExpression reference(
        QStringLiteral("(=\\s*[\"']?\\s*|url\\(\\s*[\"']?)cid:([^\"'\\s>)]*)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    out.reserve(html.size());
    qsizetype last = 0;
    auto it = reference.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(html).mid(last, match.capturedStart(2) - 4 - last); // up to "cid:"
        // A cid URL carries the content id percent-encoded (RFC 2392).
        const QByteArray id = QByteArray::fromPercentEncoding(match.captured(2).toUtf8());
        out += partUrlPrefix + QString::fromLatin1(id.toPercentEncoding());
        last = match.capturedEnd(2);
    }
    out += QStringView(html).mid(last);
    return out;
}

QString PreviewDocument::plainTextPage(const QString &text)
{
    return QStringLiteral("<!DOCTYPE html><html><head>") + kCharsetMeta +
           QStringLiteral("<style>pre{white-space:pre-wrap;overflow-wrap:anywhere;"
                          "font-family:monospace;margin:8px}</style></head><body><pre>") +
           text.toHtmlEscaped() + QStringLiteral("</pre></body></html>");
}
