#include "mime/TransferDecoding.h"

#include "mime/Base64Blocks_p.h"

#include <array>
#include <cstring>

namespace mime::transfer {

namespace {

constexpr signed char kNotBase64 = -1;

constexpr std::array<signed char, 256> makeBase64Table()
{
    std::array<signed char, 256> table{};
    for (auto &v : table)
        v = kNotBase64;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return table;
}

constexpr std::array<signed char, 256> kBase64 = makeBase64Table();

// The value of a character at each place of a group of four, already shifted into its
// place, so that a group is four look-ups joined by OR; a character outside the alphabet
// sets a bit above the group's 24.
constexpr quint32 kNotInGroup = 1u << 24;
constexpr std::array<quint32, 256> makeGroupTable(int shift)
{
    std::array<quint32, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = kBase64[i] == kNotBase64 ? kNotInGroup : quint32(kBase64[i]) << shift;
    return table;
}
constexpr std::array<quint32, 256> kGroup0 = makeGroupTable(18);
constexpr std::array<quint32, 256> kGroup1 = makeGroupTable(12);
constexpr std::array<quint32, 256> kGroup2 = makeGroupTable(6);
constexpr std::array<quint32, 256> kGroup3 = makeGroupTable(0);

constexpr std::array<signed char, 256> makeHexTable()
{
    std::array<signed char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<signed char>(i >= '0' && i <= '9'   ? i - '0'
                                            : i >= 'A' && i <= 'F' ? i - 'A' + 10
                                            : i >= 'a' && i <= 'f' ? i - 'a' + 10
                                                                   : -1);
    return table;
}

constexpr std::array<signed char, 256> kHexValue = makeHexTable();

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

qsizetype lineEndAt(QByteArrayView text, qsizetype from)
{
    const qsizetype nl = text.indexOf('\n', from);
    return nl < 0 ? text.size() : nl;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() &&
           qstrnicmp(text.data(), prefix.size(), prefix.data(), prefix.size()) == 0;
}

} // namespace

Encoding encodingFromName(QByteArrayView value)
{
    const QByteArrayView v = value.trimmed();
    // The token may be followed by a comment or junk; compare the leading word.
    qsizetype end = 0;
    while (end < v.size() && !isBlank(v[end]) && v[end] != '(' && v[end] != ';')
        ++end;
    const QByteArrayView token = v.first(end);
    auto is = [&](QByteArrayView name) {
        return token.size() == name.size() && startsWithNoCase(token, name);
    };
    if (is("base64"))
        return Encoding::Base64;
    if (is("quoted-printable"))
        return Encoding::QuotedPrintable;
    if (is("x-uuencode") || is("uuencode") || is("x-uue"))
        return Encoding::Uuencode;
    return Encoding::Identity;
}

QByteArray decodeBase64(QByteArrayView text)
{
    // Eight bytes to spare for the block decoder's wide stores.
    QByteArray out(text.size() / 4 * 3 + 3 + 8, Qt::Uninitialized);
    char *o = out.data();
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = p + text.size();
    quint32 bits = 0;
    int count = 0;
    auto flushPartial = [&] {
        // A group of two or three characters still carries one or two whole bytes.
        if (count == 2) {
            *o++ = char(bits >> 4);
        } else if (count == 3) {
            *o++ = char(bits >> 10);
            *o++ = char(bits >> 2);
        }
        bits = 0;
        count = 0;
    };
    while (p < end) {
        // Whole groups of four alphabet characters, the bulk of every line, go in blocks
        // of 32 or four at a time; anything else (a line break, padding, a stray
        // character) one at a time.
        if (count == 0) {
            if (kBase64[*p] != kNotBase64) { // not at a line break
                const qsizetype inBlocks = decodeBase64Blocks(p, end - p, o);
                p += inBlocks;
                o += inBlocks / 4 * 3;
            }
            while (end - p >= 4) {
                const quint32 group = kGroup0[p[0]] | kGroup1[p[1]] | kGroup2[p[2]] | kGroup3[p[3]];
                if (group & kNotInGroup)
                    break;
                o[0] = char(group >> 16);
                o[1] = char(group >> 8);
                o[2] = char(group);
                o += 3;
                p += 4;
            }
            if (p == end)
                break;
        }
        const unsigned char ch = *p++;
        const signed char v = kBase64[ch];
        if (v != kNotBase64) {
            bits = (bits << 6) | quint32(v);
            if (++count == 4) {
                *o++ = char(bits >> 16);
                *o++ = char(bits >> 8);
                *o++ = char(bits);
                bits = 0;
                count = 0;
            }
        } else if (ch == '=') {
            flushPartial();
        }
    }
    flushPartial();
    out.truncate(o - out.constData());
    return out;
}

bool isCompleteBase64(QByteArrayView text)
{
    qsizetype significant = 0;
    qsizetype padding = 0;
    for (char c : text) {
        if (isBlank(c) || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
        } else if (kBase64[static_cast<unsigned char>(c)] == kNotBase64 || padding > 0) {
            return false; // outside the alphabet, or data after padding
        }
        ++significant;
    }
    return significant % 4 == 0 && padding <= 2;
}

QByteArray decodeQuotedPrintable(QByteArrayView text, bool underscoreIsSpace)
{
    QByteArray out(text.size(), Qt::Uninitialized); // decoding never lengthens
    char *o = out.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!underscoreIsSpace) {
            // A body is mostly plain text between escapes: copied a run at a time.
            const void *nextEscape = std::memchr(text.data() + i, '=', std::size_t(n - i));
            const qsizetype run =
                nextEscape ? static_cast<const char *>(nextEscape) - (text.data() + i) : n - i;
            std::memcpy(o, text.data() + i, std::size_t(run));
            o += run;
            i += run;
            if (i == n)
                break;
        }
        const char c = text[i];
        if (c != '=') {
            *o++ = (underscoreIsSpace && c == '_') ? ' ' : c;
            ++i;
            continue;
        }
        if (i + 2 < n) {
            const int high = hexValue(text[i + 1]);
            const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
            if (low >= 0) {
                *o++ = char(high * 16 + low);
                i += 3;
                continue;
            }
        }
        // "=" then blanks then a line break (or the end) is a soft line break.
        qsizetype j = i + 1;
        while (j < n && isBlank(text[j]))
            ++j;
        if (j == n) {
            i = j;
        } else if (text[j] == '\n') {
            i = j + 1;
        } else if (text[j] == '\r') {
            i = (j + 1 < n && text[j + 1] == '\n') ? j + 2 : j + 1;
        } else {
            *o++ = '=';
            ++i;
        }
    }
    out.truncate(o - out.constData());
    return out;
}

QByteArray decodeUuencode(QByteArrayView text)
{
    qsizetype pos = 0;
    bool begun = false;
    while (pos < text.size() && !begun) {
        const qsizetype end = lineEndAt(text, pos);
        begun = text.sliced(pos, end - pos).startsWith("begin ");
        pos = end + 1;
    }
    if (!begun)
        return text.toByteArray();
    QByteArray out;
    out.reserve((text.size() - qMin(pos, text.size())) / 4 * 3);
    while (pos < text.size()) {
        const qsizetype end = lineEndAt(text, pos);
        QByteArrayView line = text.sliced(pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const int count = uuValue(line[0]);
        if (count == 0 || line == "end")
            break;
        appendUuencodedLine(out, line.sliced(1), count);
    }
    return out;
}

void appendUuencodedLine(QByteArray &out, QByteArrayView chars, int count)
{
    // Blanks at the end of a line (they encode zero bits) are often lost on the way; a
    // short line is read as if they were still there.
    auto at = [&](qsizetype i) { return i < chars.size() ? uuValue(chars[i]) : 0; };
    for (qsizetype i = 0; count > 0; i += 4) {
        const quint32 group = quint32(at(i)) << 18 | quint32(at(i + 1)) << 12 |
                              quint32(at(i + 2)) << 6 | quint32(at(i + 3));
        const char bytes[3] = {char(group >> 16), char(group >> 8), char(group)};
        const int take = qMin(count, 3);
        out.append(bytes, take);
        count -= take;
    }
}

qsizetype base64DataLength(QByteArrayView text)
{
    const char *const data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        const void *padding = std::memchr(data + i, '=', std::size_t(size - i));
        if (!padding)
            break;
        i = static_cast<const char *>(padding) - data;
        while (i < size && data[i] == '=')
            ++i;
        // Padding closes the data. Only more base64 of whole groups, glued on by a tool
        // that joined two encoded pieces, goes on; a list footer or garbage does not.
        qsizetype groups = 0;
        bool onlyBase64 = true;
        for (qsizetype j = i; j < size && onlyBase64; ++j) {
            const char c = data[j];
            if (isBlank(c) || c == '\r' || c == '\n')
                continue;
            if (c == '=' || kBase64[static_cast<unsigned char>(c)] != kNotBase64)
                ++groups;
            else
                onlyBase64 = false;
        }
        if (!onlyBase64 || groups == 0 || groups % 4 != 0)
            return i;
    }
    return size;
}

bool plainlyNotBase64(QByteArrayView text)
{
    qsizetype lines = 0;
    qsizetype bad = 0;
    const qsizetype end = base64DataLength(text);
    qsizetype start = 0;
    while (start < end) {
        qsizetype stop = text.indexOf('\n', start);
        if (stop < 0 || stop > end)
            stop = end;
        const QByteArrayView line = text.sliced(start, stop - start).trimmed();
        start = stop + 1;
        if (line.isEmpty())
            continue;
        ++lines;
        for (char c : line) {
            if (c != '=' && kBase64[static_cast<unsigned char>(c)] == kNotBase64) {
                ++bad; // a blank inside the line, punctuation, 8-bit text
                break;
            }
        }
    }
    return lines > 0 && bad * 2 > lines;
}

QByteArray decode(QByteArrayView raw, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Base64:
        return decodeBase64(raw.first(base64DataLength(raw)));
    case Encoding::QuotedPrintable:
        return decodeQuotedPrintable(raw);
    case Encoding::Uuencode:
        return decodeUuencode(raw);
    case Encoding::Identity:
        break;
    }
    return raw.toByteArray();
}

int hexValue(char c)
{
    return kHexValue[static_cast<unsigned char>(c)];
}

} // namespace mime::transfer
