/*
 * Turns header values with RFC 2047 encoded words into text. decode() cuts the value into plain
 * stretches and encoded words, collects the bytes of neighbouring words that share a charset, and
 * converts each such run in one go; plain stretches are read as UTF-8, in the caller's charset or
 * by guess. decodeAddresses() sits on top: it splits an address list at its separating commas
 * while the words are still encoded, decodes each address alone, and quotes names whose decoded
 * text would change the list.
 */
#include "mime/Rfc2047.h"

#include "mime/Charset.h"
#include "mime/TransferDecoding.h"

#include <optional>
#include <variant>
#include <vector>

namespace mime::rfc2047 {

namespace {

struct EncodedWord {
    QByteArray charset; // canonical name
    bool base64 = false;
    // A view into the value being decoded, as plain tokens are, so tokens must not outlive that
    // value.
    QByteArrayView text;
};

using Token = std::variant<QByteArrayView, EncodedWord>;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isAllBlank(QByteArrayView text)
{
    for (char c : text)
        if (!isBlank(c))
            return false;
    return true;
}

// Lets a "=?...?=" stretch marked B but holding other characters be refused as a word and stay
// plain text. Blanks and "=" pass at any position.
bool fitsBase64Word(QByteArrayView text)
{
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=' || isBlank(c);
        if (!ok)
            return false;
    }
    return true;
}

/// The encoded word starting at `at` ("=?" there) and the index just past it.
std::optional<std::pair<EncodedWord, qsizetype>> wordAt(QByteArrayView s, qsizetype at)
{
    const qsizetype charsetStart = at + 2;
    const qsizetype q1 = s.indexOf('?', charsetStart);
    // The first test covers both a missing "?" (-1) and an empty charset. In "=?utf-8?Q?a?=" q1 is
    // 7, the letter is at 8, the text starts at 10, q2 is 11 and the returned index is 13.
    if (q1 <= charsetStart || q1 + 2 >= s.size() || s[q1 + 2] != '?')
        return std::nullopt;
    QByteArrayView charset = s.sliced(charsetStart, q1 - charsetStart);
    for (char c : charset)
        if (isBlank(c))
            return std::nullopt;
    const char letter = s[q1 + 1];
    if (letter != 'B' && letter != 'b' && letter != 'Q' && letter != 'q')
        return std::nullopt;
    const qsizetype textStart = q1 + 3;
    const qsizetype q2 = s.indexOf('?', textStart);
    // The first "?" in the text must be the closing one; a stray "?" earlier on makes the whole
    // stretch plain text.
    if (q2 < 0 || q2 + 1 >= s.size() || s[q2 + 1] != '=')
        return std::nullopt;
    EncodedWord word;
    word.base64 = letter == 'B' || letter == 'b';
    word.text = s.sliced(textStart, q2 - textStart);
    if (word.base64 && !fitsBase64Word(word.text))
        return std::nullopt;
    if (const qsizetype star = charset.indexOf('*'); star >= 0)
        charset = charset.first(star); // RFC 2231 language suffix
    if (charset.isEmpty())
        return std::nullopt;
    // Charsets that say nothing about 8-bit bytes canonicalise to "": they still form
    // runs of their own, read with the guess.
    word.charset = charset::canonicalName(charset);
    return std::make_pair(std::move(word), q2 + 2);
}

std::vector<Token> tokenize(QByteArrayView s)
{
    std::vector<Token> tokens;
    qsizetype textStart = 0;
    qsizetype searchFrom = 0;
    while (true) {
        const qsizetype at = s.indexOf("=?", searchFrom);
        if (at < 0)
            break;
        auto word = wordAt(s, at);
        if (!word) {
            // textStart stays where it was, so the refused "=?" becomes part of the next plain
            // token. Moving on by one still finds a real word that begins inside the refused
            // stretch.
            searchFrom = at + 1;
            continue;
        }
        if (at > textStart)
            tokens.emplace_back(s.sliced(textStart, at - textStart));
        tokens.emplace_back(std::move(word->first));
        textStart = searchFrom = word->second;
    }
    if (textStart < s.size())
        tokens.emplace_back(s.sliced(textStart));
    return tokens;
}

/// Raw text outside encoded words, word by word: a header pieced together from parts
/// in different encodings still reads right where each part does. Splitting at blanks
/// never cuts a multi-byte character: no legacy code page uses them as trail bytes.
QString guessWords(QByteArrayView text, QByteArrayView rawCharset)
{
    if (text.isValidUtf8())
        return charset::guess(text); // ASCII or UTF-8 throughout
    if (charset::isKnown(rawCharset))
        return charset::toUnicode(text, rawCharset);
    QString out;
    qsizetype start = 0;
    // Runs one step past the end so that the last word, which has no blank after it, is converted
    // too.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != ' ' && text[i] != '\t')
            continue;
        out += charset::guess(text.sliced(start, i - start));
        if (i < text.size())
            out += QLatin1Char(text[i]);
        start = i + 1;
    }
    return out;
}

const EncodedWord *asWord(const std::vector<Token> &tokens, std::size_t i)
{
    return i < tokens.size() ? std::get_if<EncodedWord>(&tokens[i]) : nullptr;
}

/// Index of the encoded word that follows token `i` with only blanks between, or npos.
std::size_t nextAdjacentWord(const std::vector<Token> &tokens, std::size_t i)
{
    std::size_t j = i + 1;
    if (j < tokens.size()) {
        if (const auto *text = std::get_if<QByteArrayView>(&tokens[j]))
            j = isAllBlank(*text) ? j + 1 : tokens.size();
    }
    return asWord(tokens, j) ? j : std::size_t(-1);
}

} // namespace

QString decode(QByteArrayView value, QByteArrayView rawCharset)
{
    if (!value.contains("=?"))
        return guessWords(value, rawCharset);

    const std::vector<Token> tokens = tokenize(value);
    QString out;
    QByteArray runBytes;
    QByteArray runCharset;
    bool runOpen = false;
    QByteArray carried; // base64 text of a word split inside a group, waiting for the next
    // Converts the collected bytes at once. Word by word, "=?utf-8?Q?=E2=82?= =?utf-8?Q?=AC?="
    // would give two broken pieces instead of one euro sign.
    auto flush = [&] {
        if (runOpen)
            out += charset::toUnicode(runBytes, runCharset);
        runBytes.clear();
        runOpen = false;
    };

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const auto *text = std::get_if<QByteArrayView>(&tokens[i])) {
            // Blanks between two encoded words are only a separator and are dropped. Skipping them
            // without a flush also keeps the run open across them.
            const bool betweenWords = i > 0 && asWord(tokens, i - 1) && asWord(tokens, i + 1);
            if (betweenWords && isAllBlank(*text))
                continue;
            flush();
            out += guessWords(*text, rawCharset);
            continue;
        }
        const EncodedWord &word = std::get<EncodedWord>(tokens[i]);
        QByteArray bytes;
        if (word.base64) {
            QByteArray text = carried + word.text.toByteArray();
            carried.clear();
            if (!transfer::isCompleteBase64(text)) {
                const std::size_t next = nextAdjacentWord(tokens, i);
                const EncodedWord *nextWord = asWord(tokens, next);
                // Text is carried only when a matching word is sure to come next, so none is left
                // over at the end. With "4o" and "Ks" in two words, the second turn decodes "4oKs"
                // into three bytes. Without such a successor the incomplete text is decoded as it
                // is.
                if (nextWord && nextWord->base64 && nextWord->charset == word.charset) {
                    carried = std::move(text);
                    continue;
                }
            }
            bytes = transfer::decodeBase64(text);
        } else {
            bytes = transfer::decodeQuotedPrintable(word.text, true);
        }
        // Must come before runCharset is overwritten, since flush() converts the old bytes with
        // it.
        if (runOpen && runCharset != word.charset)
            flush();
        runCharset = word.charset;
        runBytes += bytes;
        runOpen = true;
    }
    flush();
    return out;
}

namespace {

/// Offsets of the commas that separate the addresses of a list: outside quotes, angle
/// brackets, comments and encoded words.
std::vector<qsizetype> addressSeparators(QByteArrayView value)
{
    std::vector<qsizetype> commas;
    bool quoted = false;
    int angle = 0;
    int comment = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                quoted = false;
        } else if (c == '=' && i + 1 < value.size() && value[i + 1] == '?') {
            // An encoded word may hold a comma itself ("=?utf-8?Q?Foo,_Bar?=").
            const qsizetype close = value.indexOf("?=", i + 2);
            const qsizetype q1 = close < 0 ? -1 : value.indexOf('?', i + 2);
            const qsizetype q2 = q1 < 0 ? -1 : value.indexOf('?', q1 + 1);
            // The end is searched for behind the second inner "?", because Q text may begin with
            // "=": in "=?utf-8?Q?=2C?=" the first "?=" is not the closing one. A stretch without a
            // full word shape is scanned on character by character.
            const qsizetype wordEnd = q2 < 0 ? -1 : value.indexOf("?=", q2 + 1);
            if (wordEnd > 0)
                i = wordEnd + 1;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++comment;
        } else if (c == ')' && comment > 0) {
            --comment;
        } else if (c == '<') {
            ++angle;
        } else if (c == '>' && angle > 0) {
            // Closers without an opener are ignored, so the depths never fall below zero and later
            // commas still count.
            --angle;
        } else if (c == ',' && angle == 0 && comment == 0) {
            commas.push_back(i);
        }
    }
    return commas;
}

bool needsQuoting(const QString &name)
{
    for (QChar c : name) {
        switch (c.unicode()) {
        case '(':
        case ')':
        case '<':
        case '>':
        case '[':
        case ']':
        case ':':
        case ';':
        case '@':
        case '\\':
        case ',':
        case '"':
            return true;
        default:
            break;
        }
    }
    return false;
}

/// One address: a display name made of encoded words, decoded, is quoted when its text
/// would otherwise change how the address reads.
QString decodeOneAddress(QByteArrayView address, QByteArrayView rawCharset)
{
    const qsizetype angle = address.lastIndexOf('<');
    // Only a name in front of "<" that contains encoded words can need new quotes; other addresses
    // are just decoded.
    if (angle < 0 || !address.first(angle).contains("=?"))
        return decode(address, rawCharset);
    const QByteArrayView rawName = address.first(angle);
    const QByteArrayView trimmedName = rawName.trimmed();
    if (trimmedName.startsWith('"') && trimmedName.endsWith('"') && trimmedName.size() >= 2)
        return decode(address, rawCharset); // already quoted: the quotes stay as written
    const QString name = decode(trimmedName, rawCharset);
    if (!needsQuoting(name))
        return decode(address, rawCharset);
    QString escaped = name;
    // Backslashes are doubled first; the other way round, the ones put before the quotes would be
    // doubled as well.
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    qsizetype lead = 0;
    while (lead < rawName.size() && isBlank(rawName[lead]))
        ++lead;
    // Keeps the blanks after the previous comma outside the new quotes. Blanks between name and
    // "<" become a single space.
    QString out = QString::fromLatin1(rawName.first(lead));
    out += QLatin1Char('"') + escaped + QStringLiteral("\" ");
    out += decode(address.sliced(angle), rawCharset);
    return out;
}

} // namespace

// Splitting has to precede decoding: a name decoded to "Foo, Bar" would add a comma that looks
// like a separator. It comes out as "\"Foo, Bar\"" with its quotes, so the result can be split
// again.
QString decodeAddresses(QByteArrayView value, QByteArrayView rawCharset)
{
    if (!value.contains("=?"))
        return decode(value, rawCharset);
    QString out;
    qsizetype from = 0;
    std::vector<qsizetype> commas = addressSeparators(value);
    // The end of the value acts as a last separator, so a list without commas is handled as one
    // address.
    commas.push_back(value.size());
    for (qsizetype comma : commas) {
        // from is 0 only for the first address, so each separator is put back exactly once, even
        // around empty entries.
        if (from > 0)
            out += QLatin1Char(',');
        out += decodeOneAddress(value.sliced(from, comma - from), rawCharset);
        from = comma + 1;
    }
    return out;
}

} // namespace mime::rfc2047
