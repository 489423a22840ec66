#include "convert/HtmlCharset.h"

#include <QRegularExpression>

namespace htmlcharset {

namespace {

// Browsers look for the declaration in the first 1024 bytes; mail tools put it further
// down behind long style blocks, so the search goes a little further.
constexpr qsizetype kSearchLength = 8192;

/// A meta tag and, in its second group, the charset name it declares (either form).
const QRegularExpression &metaCharset()
{
    static const QRegularExpression re(
        QStringLiteral("(<meta\\b[^>]*?\\bcharset\\s*=\\s*[\"']?\\s*)([A-Za-z0-9._:()+-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

QByteArray declared(QByteArrayView html)
{
    const QString head = QString::fromLatin1(html.first(qMin(html.size(), kSearchLength)));
    const QRegularExpressionMatch match = metaCharset().match(head);
    return match.hasMatch() ? match.captured(2).toLatin1().toLower() : QByteArray();
}

QString declaringUtf8(const QString &html)
{
    QString out;
    qsizetype last = 0;
    auto it = metaCharset().globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(html).mid(last, match.capturedStart(2) - last);
        out += QLatin1String("utf-8");
        last = match.capturedEnd(2);
    }
    if (last == 0)
        return html;
    out += QStringView(html).mid(last);
    return out;
}

} // namespace htmlcharset
