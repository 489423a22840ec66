/*
 * Turns file name bytes into text and back, keeping bytes that are not valid UTF-8. Decoding tests
 * the whole name first and walks it sequence by sequence only when that fails, giving each stray
 * byte a lone low surrogate. Encoding looks for such surrogates and puts their bytes back between
 * runs of ordinary text.
 */
#include "store/FileNameCodec.h"

#include <QByteArrayView>

namespace {
constexpr char16_t kEscapeBase = 0xDC00; // byte b >= 0x80 becomes U+DC00 + b

/// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one
/// (overlong forms, encoded surrogates and values above U+10FFFF are not valid).
int validSequenceLength(const unsigned char *s, qsizetype i, qsizetype size)
{
    const unsigned char c = s[i];
    auto cont = [&](qsizetype k) { return i + k < size && (s[i + k] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2))
            return 0;
        const unsigned char c1 = s[i + 1];
        // E0 9F BF would give U+07FF, which fits in two bytes, and ED A0 80 would give the
        // surrogate U+D800.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
            return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3))
            return 0;
        const unsigned char c1 = s[i + 1];
        // F0 8F BF BF would give U+FFFF, which fits in three bytes, and F4 90 80 80 would give
        // U+110000.
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}
} // namespace

QString FileNameCodec::decode(const QByteArray &bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QString FileNameCodec::decode(const char *bytes, qsizetype size)
{
    if (QByteArrayView(bytes, size).isValidUtf8())
        return QString::fromUtf8(bytes, size);
    const auto *s = reinterpret_cast<const unsigned char *>(bytes);
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        if (s[i] < 0x80) {
            out.append(QChar(char16_t(s[i])));
            ++i;
            continue;
        }
        const int n = validSequenceLength(s, i, size);
        if (n == 0) {
            // Only one byte is consumed, so the next is judged afresh: E9 41 becomes U+DCE9 and
            // then "A".
            out.append(QChar(char16_t(kEscapeBase + s[i])));
            ++i;
            continue;
        }
        out.append(QString::fromUtf8(bytes + i, n));
        i += n;
    }
    return out;
}

QByteArray FileNameCodec::encode(const QString &name)
{
    const char16_t *u = reinterpret_cast<const char16_t *>(name.utf16());
    const qsizetype size = name.size();
    bool escaped = false;
    for (qsizetype i = 0; i < size && !escaped; ++i)
        escaped = u[i] >= 0xDC80 && u[i] <= 0xDCFF;
    if (!escaped)
        return name.toUtf8();

    QByteArray out;
    out.reserve(size * 3);
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = u[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF;
        // Pairs must be passed over before the escape test: U+1F480 is D83D DC80, and its low half
        // alone would be written as the byte 80.
        if (high && i + 1 < size && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            ++i; // a proper pair: leave it in the run
            continue;
        }
        if (c >= 0xDC80 && c <= 0xDCFF) { // a lone escape: the byte it stands for
            out.append(QStringView(u + runStart, i - runStart).toUtf8());
            out.append(char(c - kEscapeBase));
            runStart = i + 1;
        }
    }
    out.append(QStringView(u + runStart, size - runStart).toUtf8());
    return out;
}
