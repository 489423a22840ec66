#include "mime/HeaderBlock.h"

namespace mime::headers {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

QByteArray unfold(QByteArrayView raw)
{
    // Line ends are white space too, so trimming first and dropping them after gives
    // what dropping them and trimming would; most values hold no line end at all.
    const QByteArrayView value = raw.trimmed();
    if (!value.contains('\r') && !value.contains('\n'))
        return value.toByteArray();
    QByteArray out(value.size(), Qt::Uninitialized);
    char *next = out.data();
    for (const char c : value) {
        *next = c;
        next += c != '\r' && c != '\n';
    }
    out.truncate(next - out.constData());
    return out;
}

std::optional<QByteArrayView> fieldName(QByteArrayView line)
{
    qsizetype i = 0;
    qsizetype nameEnd = -1;
    while (i < line.size() && line[i] != ':') {
        const auto c = static_cast<unsigned char>(line[i]);
        if (isBlank(line[i])) {
            if (nameEnd < 0)
                nameEnd = i;
        } else if (nameEnd >= 0 || c < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
        ++i;
    }
    if (i >= line.size() || i == 0 || nameEnd == 0)
        return std::nullopt;
    return line.first(nameEnd < 0 ? i : nameEnd);
}

std::optional<QByteArrayView> fieldValueAt(QByteArrayView data, qsizetype offset)
{
    if (offset < 0 || offset >= data.size())
        return std::nullopt;
    const qsizetype end = lineEnd(data, offset);
    const qsizetype colon = data.sliced(offset, end - offset).indexOf(':');
    if (colon < 0)
        return std::nullopt;
    // The value runs on over continuation lines (those starting with a blank).
    qsizetype valueEnd = end;
    while (valueEnd + 1 < data.size() && isBlank(data[valueEnd + 1]))
        valueEnd = lineEnd(data, valueEnd + 1);
    const qsizetype valueStart = offset + colon + 1;
    return data.sliced(valueStart, valueEnd - valueStart);
}

namespace {

/// True when the first line end of the message is a CR not followed by LF.
bool usesBareCr(QByteArrayView data, qsizetype start)
{
    const qsizetype cr = data.indexOf('\r', start);
    if (cr < 0 || !fieldName(data.sliced(start, cr - start)))
        return false; // a message starts with a field; other bytes are left as they are
    const qsizetype lf = data.indexOf('\n');
    return (lf < 0 || cr < lf - 1) && (cr + 1 >= data.size() || data[cr + 1] != '\n');
}

bool onlyBlanks(QByteArrayView line)
{
    for (char c : line)
        if (!isBlank(c) && c != '\r')
            return false;
    return true;
}

/// A field name that mail messages carry (as opposed to a word and a colon in a text).
bool isMailFieldName(QByteArrayView name)
{
    static const char *const prefixes[] = {"content-", "x-",      "list-",   "resent-",     "arc-",
                                           "dkim-",    "thread-", "accept-", "disposition-"};
    static const char *const names[] = {"from",         "to",
                                        "cc",           "bcc",
                                        "subject",      "date",
                                        "sender",       "reply-to",
                                        "message-id",   "in-reply-to",
                                        "references",   "received",
                                        "return-path",  "mime-version",
                                        "delivered-to", "importance",
                                        "priority",     "organization",
                                        "user-agent",   "comments",
                                        "keywords",     "newsgroups",
                                        "path",         "errors-to",
                                        "precedence",   "authentication-results",
                                        "status"};
    const QByteArray lower = name.toByteArray().toLower();
    for (const char *prefix : prefixes)
        if (lower.startsWith(prefix))
            return true;
    for (const char *known : names)
        if (lower == known)
            return true;
    return false;
}

} // namespace

std::optional<QByteArray> mendedHeaderBlock(QByteArrayView message, qsizetype start)
{
    QByteArray lfEnded;
    QByteArrayView data = message;
    if (usesBareCr(message, start)) {
        // Bare CR line ends (old Mac tools): each lone CR is a line end.
        lfEnded.reserve(message.size());
        for (qsizetype i = 0; i < message.size(); ++i) {
            const char c = message[i];
            lfEnded.append(c == '\r' && (i + 1 >= message.size() || message[i + 1] != '\n') ? '\n'
                                                                                            : c);
        }
        data = lfEnded;
    }

    QByteArray out;
    qsizetype copied = 0; // data before this offset is in `out`
    bool changed = !lfEnded.isEmpty();
    auto copyTo = [&](qsizetype at) {
        out.append(data.sliced(copied, at - copied));
        copied = at;
        changed = true;
    };
    auto lineBreakOf = [](QByteArrayView line) { return line.endsWith('\r') ? "\r\n" : "\n"; };
    bool anyField = false;
    bool anyMailField = false;
    qsizetype pos = start;
    while (pos < data.size()) {
        const qsizetype end = lineEnd(data, pos);
        const QByteArrayView line = data.sliced(pos, end - pos);
        const qsizetype next = qMin(end + 1, data.size());
        if (isEmptyLine(line))
            break;
        if (onlyBlanks(line)) {
            // Then a field or the end of the block (indented lines between): an obsolete
            // fold with an empty line in it, so the block goes on.
            qsizetype after = next;
            while (after < data.size() && isBlank(data[after]) &&
                   !onlyBlanks(data.sliced(after, lineEnd(data, after) - after)))
                after = qMin(lineEnd(data, after) + 1, data.size());
            const QByteArrayView afterLine = data.sliced(after, lineEnd(data, after) - after);
            if (anyField && (isEmptyLine(afterLine) || fieldName(afterLine))) {
                pos = next;
                continue;
            }
            // A separator that holds blanks: the body starts on the next line.
            copyTo(pos);
            out.append(lineBreakOf(line));
            copied = next;
            break;
        }
        if (isBlank(line[0]) && !anyField) {
            // Indented before any field: a field written one blank in is still that field;
            // anything else continues nothing and is left out of the block.
            copyTo(pos);
            const QByteArrayView trimmed = line.trimmed();
            if (fieldName(trimmed)) {
                out.append(trimmed);
                out.append(lineBreakOf(line));
                anyField = true;
            }
            copied = next;
            pos = next;
            continue;
        }
        if (isBlank(line[0]) || fieldName(line)) {
            if (const auto name = fieldName(line))
                anyMailField = anyMailField || isMailFieldName(*name);
            anyField = true;
            pos = next;
            continue;
        }
        // Neither a field nor a continuation: the body (or a boundary) starts here. When
        // the lines before it name no field mail carries, they were no header block but
        // the first lines of a text ("Note: ..."), and the body starts with them.
        if (!anyMailField) {
            // What was mended of those lines is dropped with them: an indented line
            // before them may already have been copied past `start`.
            out = data.first(start).toByteArray();
            out.append(lineBreakOf(line));
            copied = start;
            changed = true;
            break;
        }
        copyTo(pos);
        out.append(lineBreakOf(line));
        break;
    }
    if (!changed)
        return std::nullopt;
    out.append(data.sliced(copied));
    return out;
}

std::optional<QByteArray> findInBlock(QByteArrayView message, QByteArrayView name)
{
    qsizetype pos = 0;
    while (pos < message.size()) {
        const qsizetype end = lineEnd(message, pos);
        const QByteArrayView line = message.sliced(pos, end - pos);
        if (line.trimmed().isEmpty())
            break;
        const auto field = fieldName(line);
        if (field && field->size() == name.size() &&
            qstrnicmp(field->data(), field->size(), name.data(), name.size()) == 0) {
            if (const auto value = fieldValueAt(message, pos))
                return unfold(*value);
        }
        pos = end + 1;
    }
    return std::nullopt;
}

} // namespace mime::headers
