#include "export/DxlText.h"

#include <cstdlib>

namespace dxl {

namespace {

bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

/// Walks `text` by code point; a lone surrogate comes out as itself.
template <typename Visit> void eachCodePoint(QStringView text, Visit visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            visit(QChar::surrogateToUcs4(u, text[i + 1].unicode()), text.mid(i, 2));
            ++i;
        } else {
            visit(char32_t(u), text.mid(i, 1));
        }
    }
}

} // namespace

bool isXmlText(QStringView text)
{
    bool ok = true;
    eachCodePoint(text, [&](char32_t c, QStringView) { ok = ok && isXmlChar(c); });
    return ok;
}

void appendContent(QByteArray *out, QStringView text, bool breaks)
{
    // Runs of characters that stand as they are go out in one conversion; the walk by
    // code point is only for the few that need a mark.
    const auto plain = [](char16_t u) {
        return (u >= 0x20 && u < 0xD800 && u != '&' && u != '<' && u != '>') || u == '\t' ||
               (u >= 0xE000 && u <= 0xFFFD);
    };
    bool afterCr = false;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype run = i;
        while (run < text.size() && plain(text[run].unicode()))
            ++run;
        if (run > i) {
            out->append(text.mid(i, run - i).toUtf8());
            afterCr = false;
            i = run;
            continue;
        }
        const char16_t u = text[i].unicode();
        const bool wasCr = afterCr;
        afterCr = false;
        ++i;
        switch (u) {
        case '&':
            out->append("&amp;");
            continue;
        case '<':
            out->append("&lt;");
            continue;
        case '>':
            out->append("&gt;");
            continue;
        case '\r':
            out->append(breaks ? "<break/>" : "&#13;");
            afterCr = breaks;
            continue;
        case '\n':
            if (!breaks)
                out->append('\n');
            else if (!wasCr)
                out->append("<break/>");
            continue;
        default:
            break;
        }
        if (QChar::isHighSurrogate(u) && i < text.size() &&
            QChar::isLowSurrogate(text[i].unicode())) {
            out->append(text.mid(i - 1, 2).toUtf8());
            ++i;
            continue;
        }
        // A control character, a lone surrogate, U+FFFE or U+FFFF.
        out->append("<nonxmlchar value='");
        out->append(QByteArray::number(quint32(u), 16).toUpper());
        out->append("'/>");
    }
}

int appendAttribute(QByteArray *out, QStringView text)
{
    int replaced = 0;
    out->append('\'');
    eachCodePoint(text, [&](char32_t c, QStringView unit) {
        switch (c) {
        case '&':
            out->append("&amp;");
            return;
        case '<':
            out->append("&lt;");
            return;
        case '>':
            out->append("&gt;");
            return;
        case '\'':
            out->append("&apos;");
            return;
        case '"':
            out->append("&quot;");
            return;
        case '\t':
            out->append("&#9;");
            return;
        case '\n':
            out->append("&#10;");
            return;
        case '\r':
            out->append("&#13;");
            return;
        default:
            break;
        }
        if (!isXmlChar(c)) {
            out->append("\xEF\xBF\xBD"); // U+FFFD
            ++replaced;
            return;
        }
        out->append(unit.toUtf8());
    });
    out->append('\'');
    return replaced;
}

QByteArray datetime(const QDateTime &moment)
{
    if (!moment.isValid())
        return {};
    const int offset = moment.offsetFromUtc();
    const QDateTime local = moment.toOffsetFromUtc(offset);
    QByteArray text = local.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
    text += ',' + QByteArray::number(local.time().msec() / 10).rightJustified(2, '0');
    const int minutes = std::abs(offset) / 60;
    text += offset < 0 ? '-' : '+';
    text += QByteArray::number(minutes / 60).rightJustified(2, '0');
    if (minutes % 60)
        text += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return text;
}

} // namespace dxl
