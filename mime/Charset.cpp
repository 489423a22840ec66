#include "mime/Charset.h"

#include "mime/GMimeSupport_p.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace mime::charset {

namespace {

constexpr QByteArrayView kUtf8 = "utf-8";
constexpr QByteArrayView kWindows1252 = "windows-1252";

struct Alias {
    std::string_view name;
    std::string_view canonical;
};

// Spellings seen in mail, and legacy names read with the superset their senders used.
// An empty canonical name means "says nothing about 8-bit bytes": the guess applies.
constexpr Alias kAliases[] = {
    {"utf8", "utf-8"},
    {"unicode-1-1-utf-8", "utf-8"},
    {"x-unicode20utf8", "utf-8"},
    {"us-ascii", ""},
    {"ascii", ""},
    {"us", ""},
    {"ansi_x3.4-1968", ""},
    {"iso646-us", ""},
    {"unknown-8bit", ""},
    {"x-unknown", ""},
    {"unknown", ""},
    {"default", ""},
    {"x-user-defined", ""},
    {"8bit", ""},
    {"iso-8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"latin-1", "windows-1252"},
    {"l1", "windows-1252"},
    {"cp819", "windows-1252"},
    {"ibm819", "windows-1252"},
    {"iso-ir-100", "windows-1252"},
    {"iso_8859-1:1987", "windows-1252"},
    {"csisolatin1", "windows-1252"},
    {"ansi", "windows-1252"},
    {"gb2312", "gb18030"},
    {"gbk", "gb18030"},
    {"x-gbk", "gb18030"},
    {"cp936", "gb18030"},
    {"ms936", "gb18030"},
    {"euc-cn", "gb18030"},
    {"csgb2312", "gb18030"},
    {"gb_2312-80", "gb18030"},
    {"chinese", "gb18030"},
    {"euc-kr", "cp949"},
    {"ks_c_5601-1987", "cp949"},
    {"ks_c_5601", "cp949"},
    {"ksc5601", "cp949"},
    {"ksc_5601", "cp949"},
    {"korean", "cp949"},
    {"csksc56011987", "cp949"},
    {"iso-ir-149", "cp949"},
    {"windows-949", "cp949"},
    {"uhc", "cp949"},
    {"shift_jis", "cp932"},
    {"shift-jis", "cp932"},
    {"sjis", "cp932"},
    {"x-sjis", "cp932"},
    {"ms_kanji", "cp932"},
    {"csshiftjis", "cp932"},
    {"windows-31j", "cp932"},
    {"ms932", "cp932"},
    {"big5", "big5-hkscs"},
    {"big-5", "big5-hkscs"},
    {"cn-big5", "big5-hkscs"},
    {"x-x-big5", "big5-hkscs"},
    {"csbig5", "big5-hkscs"},
    {"unicode-1-1-utf-7", "utf-7"},
    {"x-unicode-1-1-utf-7", "utf-7"},
    {"csunicode11utf7", "utf-7"},
    {"x-mac-roman", "macintosh"},
    {"mac", "macintosh"},
    {"csmacintosh", "macintosh"},
};

// windows-1252 0x80..0x9F. The five bytes the code page leaves undefined map to the C1
// controls of the same value, as Windows itself decodes them, so no byte is lost.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        out[i] = (c >= 0x80 && c < 0xA0) ? kWindows1252High[c - 0x80] : char16_t(c);
    }
    return text;
}

/// "cp1251", "win-1251", "x-cp1251" → "windows-1251"; "iso8859_2" → "iso-8859-2".
QByteArray normalisedNumberedName(const QByteArray &name)
{
    auto digitsAfter = [&](qsizetype from) {
        qsizetype i = from;
        while (i < name.size() && (name[i] == '-' || name[i] == '_'))
            ++i;
        const qsizetype start = i;
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        return i == name.size() && i > start ? name.mid(start) : QByteArray();
    };
    for (const char *prefix : {"windows", "x-windows", "win", "x-cp", "cp"}) {
        if (!name.startsWith(prefix))
            continue;
        const QByteArray number = digitsAfter(qstrlen(prefix));
        if ((number.size() == 4 && number.startsWith("125")) || number == "874")
            return "windows-" + number;
        if (!number.isEmpty())
            return "cp" + number;
    }
    if (name.startsWith("iso")) {
        qsizetype i = 3;
        while (i < name.size() && (name[i] == '-' || name[i] == '_'))
            ++i;
        if (name.mid(i).startsWith("8859")) {
            // ISO-8859-6-I, -8-E ...: logical or visual order; the characters are the same.
            if (name.endsWith("-i") || name.endsWith("-e"))
                return normalisedNumberedName(name.chopped(2));
            const QByteArray part = digitsAfter(i + 4);
            if (!part.isEmpty())
                return part == "1" ? kWindows1252.toByteArray() : "iso-8859-" + part;
        }
    }
    return name;
}

/// iconv conversion descriptor to UTF-16 in host order, closed with the handle.
class IconvHandle {
public:
    explicit IconvHandle(const QByteArray &from)
    {
        const char *to = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
        m_cd = iconv_open(to, from.constData());
    }
    ~IconvHandle()
    {
        if (isValid())
            iconv_close(m_cd);
    }
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;

    bool isValid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

/// Opening a converter costs far more than a short header; each thread keeps the few it
/// has used (descriptors carry state, so they are never shared between threads).
IconvHandle *converterFor(const QByteArray &canonical)
{
    struct Entry {
        QByteArray name;
        std::unique_ptr<IconvHandle> handle;
    };
    constexpr std::size_t kMaxCached = 16;
    thread_local std::vector<Entry> cache;
    for (Entry &e : cache)
        if (e.name == canonical)
            return e.handle->isValid() ? e.handle.get() : nullptr;
    if (cache.size() >= kMaxCached)
        cache.erase(cache.begin());
    auto handle = std::make_unique<IconvHandle>(canonical);
    if (!handle->isValid()) {
        // GMime knows a few spellings that iconv does not.
        detail::ensureGMimeInitialised();
        const char *alias = g_mime_charset_iconv_name(canonical.constData());
        if (alias && qstricmp(alias, canonical.constData()) != 0)
            handle = std::make_unique<IconvHandle>(QByteArray(alias));
    }
    cache.push_back({canonical, std::move(handle)});
    IconvHandle *result = cache.back().handle.get();
    return result->isValid() ? result : nullptr;
}

QString convert(IconvHandle &handle, QByteArrayView bytes)
{
    iconv_t cd = handle.get();
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset the shift state
    // Every output character takes at least one input byte; surrogate pairs take four.
    QString text(bytes.size() + 8, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    auto *outStart = reinterpret_cast<char *>(text.data());
    char *out = outStart;
    size_t outLeft = static_cast<size_t>(text.size()) * 2;

    auto ensureRoom = [&](size_t need) {
        if (outLeft >= need)
            return;
        const qsizetype used = (out - outStart) / 2;
        text.resize(text.size() * 2 + qsizetype(need));
        outStart = reinterpret_cast<char *>(text.data());
        out = outStart + used * 2;
        outLeft = static_cast<size_t>(text.size() - used) * 2;
    };
    auto replacement = [&] {
        ensureRoom(2);
        const char16_t fffd = 0xFFFD;
        memcpy(out, &fffd, 2);
        out += 2;
        outLeft -= 2;
    };

    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            ensureRoom(inLeft * 4 + 8);
        } else if (errno == EILSEQ) {
            replacement();
            ++in;
            --inLeft;
        } else { // EINVAL: a sequence cut off at the end
            replacement();
            break;
        }
    }
    ensureRoom(16);
    iconv(cd, nullptr, nullptr, &out, &outLeft); // close a shift sequence
    text.resize((out - outStart) / 2);
    return text;
}

bool isGuessName(const QByteArray &canonical)
{
    return canonical.isEmpty();
}

bool isIso2022Jp(const QByteArray &canonical)
{
    return canonical == "iso-2022-jp" || canonical == "csiso2022jp";
}

/// ISO-2022-JP re-encoded as EUC-JP: the same JIS X 0208 codes with the high bit set.
/// Japanese mail often holds the NEC and IBM extensions (circled digits, "№" ...) that
/// iconv's strict ISO-2022-JP rejects and its EUC-JP variant "EUCJP-MS" reads. nullopt
/// for escape sequences of other character sets, which iconv's ISO-2022-JP-2 handles.
std::optional<QByteArray> iso2022JpAsEucJp(QByteArrayView in)
{
    enum class Mode { Ascii, Kanji, Katakana } mode = Mode::Ascii;
    auto inRange = [](char c, int low, int high) {
        const auto u = static_cast<unsigned char>(c);
        return u >= low && u <= high;
    };
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '\x1B') {
            const QByteArrayView escape = in.sliced(i + 1, qMin<qsizetype>(2, in.size() - i - 1));
            if (escape == "(B" || escape == "(J")
                mode = Mode::Ascii;
            else if (escape == "(I")
                mode = Mode::Katakana;
            else if (escape == "$B" || escape == "$@")
                mode = Mode::Kanji;
            else
                return std::nullopt;
            i += 2;
        } else if (c == '\x0E') { // shift out: half-width katakana
            mode = Mode::Katakana;
        } else if (c == '\x0F') {
            mode = Mode::Ascii;
        } else if (mode == Mode::Kanji && inRange(c, 0x21, 0x7E) && i + 1 < in.size() &&
                   inRange(in[i + 1], 0x21, 0x7E)) {
            out.append(char(c | 0x80));
            out.append(char(in[i + 1] | 0x80));
            ++i;
        } else if (mode == Mode::Katakana && inRange(c, 0x21, 0x5F)) {
            out.append('\x8E');
            out.append(char(c | 0x80));
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            out.append('\xFF'); // no 8-bit byte belongs here: invalid in EUC-JP too, so U+FFFD
        } else {
            out.append(c); // ASCII, line breaks
        }
    }
    return out;
}

/// Charsets in which a run of ASCII bytes reads as that ASCII text. The 7-bit stateful
/// and wide encodings (ISO-2022-*, UTF-7, HZ, UTF-16 ...) are not among them.
bool isAsciiCompatible(const QByteArray &canonical)
{
    for (const char *prefix : {"utf-7", "utf-16", "utf-32", "ucs", "iso-2022", "hz", "csiso2022"})
        if (canonical.startsWith(prefix))
            return false;
    return true;
}

std::mutex &fallbackMutex()
{
    static std::mutex m;
    return m;
}

QByteArray &fallbackStorage()
{
    static QByteArray name(kWindows1252.toByteArray());
    return name;
}

QString decodeFallback(QByteArrayView bytes)
{
    const QByteArray fallback = fallbackCodePage();
    if (fallback != kWindows1252 && !fallback.isEmpty()) {
        if (IconvHandle *handle = converterFor(fallback))
            return convert(*handle, bytes);
    }
    return fromWindows1252(bytes);
}

} // namespace

QByteArray canonicalName(QByteArrayView charset)
{
    QByteArray name = charset.trimmed().toByteArray().toLower();
    while (name.size() >= 2 && (name.startsWith('"') || name.startsWith('\'')) &&
           name.back() == name.front())
        name = name.mid(1, name.size() - 2).trimmed();
    if (name == kUtf8)
        return name;
    for (const Alias &alias : kAliases)
        if (std::string_view(name.constData(), size_t(name.size())) == alias.name)
            return QByteArray(alias.canonical.data(), qsizetype(alias.canonical.size()));
    return normalisedNumberedName(name);
}

bool isKnown(QByteArrayView charset)
{
    const QByteArray canonical = canonicalName(charset);
    if (isGuessName(canonical))
        return false;
    if (canonical == kUtf8 || canonical == kWindows1252)
        return true;
    return converterFor(canonical) != nullptr;
}

QString guess(QByteArrayView bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeFallback(bytes);
}

QString toUnicode(QByteArrayView bytes, QByteArrayView charset)
{
    if (bytes.isEmpty())
        return {};
    const QByteArray canonical = canonicalName(charset);
    if (isGuessName(canonical))
        return guess(bytes);
    if (isAsciiCompatible(canonical) && isAscii(bytes))
        return QString::fromLatin1(bytes);
    if (canonical == kUtf8)
        return QString::fromUtf8(bytes);
    if (canonical == kWindows1252)
        return fromWindows1252(bytes);
    if (isIso2022Jp(canonical)) {
        const auto euc = iso2022JpAsEucJp(bytes);
        IconvHandle *handle = converterFor(euc ? "eucjp-ms" : "iso-2022-jp-2");
        if (handle)
            return convert(*handle, euc ? QByteArrayView(*euc) : bytes);
    }
    if (IconvHandle *handle = converterFor(canonical))
        return convert(*handle, bytes);
    return guess(bytes);
}

void setFallbackCodePage(const QByteArray &codec)
{
    const QByteArray canonical = canonicalName(codec);
    std::lock_guard lock(fallbackMutex());
    fallbackStorage() = canonical.isEmpty() ? kWindows1252.toByteArray() : canonical;
}

QByteArray fallbackCodePage()
{
    std::lock_guard lock(fallbackMutex());
    return fallbackStorage();
}

} // namespace mime::charset
