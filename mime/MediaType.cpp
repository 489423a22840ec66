/*
 * Reads type and subtype off the front of a Content-Type value by moving one index forward through
 * skipCfws() and token() in turn, leaving whatever follows the subtype unread.
 */
#include "mime/MediaType.h"

namespace mime {

namespace {

bool isTokenChar(char ch)
{
    // Unsigned, so bytes from 0x80 up pass as token characters instead of comparing as negative.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f)
        return false;
    switch (c) {
    case '(':
    case ')':
    case '<':
    case '>':
    case '@':
    case ',':
    case ';':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '=':
        return false;
    default:
        return true;
    }
}

/// Skips blanks, line breaks and (nested (comments)).
qsizetype skipCfws(QByteArrayView s, qsizetype i)
{
    while (i < s.size()) {
        const char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
        } else if (c == '(') {
            // "(a(b)c)" takes depth through 1, 2, 1, 0; an unclosed comment swallows the rest of
            // the value.
            int depth = 0;
            while (i < s.size()) {
                if (s[i] == '\\') {
                    i += 2;
                    continue;
                }
                if (s[i] == '(')
                    ++depth;
                else if (s[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
                ++i;
            }
        } else {
            break;
        }
    }
    // A backslash ending the value inside a comment leaves i at size + 1, which token() could not
    // slice from.
    return qMin(i, s.size());
}

// Leaves i on the first character not taken; an empty result means i did not move.
QByteArrayView token(QByteArrayView s, qsizetype &i)
{
    const qsizetype start = i;
    while (i < s.size() && isTokenChar(s[i]))
        ++i;
    return s.sliced(start, i - start);
}

} // namespace

std::optional<MediaType> MediaType::parse(QByteArrayView value)
{
    qsizetype i = skipCfws(value, 0);
    const QByteArrayView type = token(value, i);
    i = skipCfws(value, i);
    if (type.isEmpty() || i >= value.size() || value[i] != '/')
        return std::nullopt;
    i = skipCfws(value, i + 1);
    const QByteArrayView subtype = token(value, i);
    if (subtype.isEmpty())
        return std::nullopt;
    return MediaType{type.toByteArray().toLower(), subtype.toByteArray().toLower()};
}

} // namespace mime
