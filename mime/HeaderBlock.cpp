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
    QByteArray out;
    out.reserve(raw.size());
    for (char c : raw)
        if (c != '\r' && c != '\n')
            out.append(c);
    return out.trimmed();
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

std::optional<QByteArray> findInBlock(QByteArrayView message, QByteArrayView name)
{
    qsizetype pos = 0;
    while (pos < message.size()) {
        const qsizetype end = lineEnd(message, pos);
        const QByteArrayView line = message.sliced(pos, end - pos);
        if (isEmptyLine(line))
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
