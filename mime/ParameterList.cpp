/*
 * Splits a Content-Type or Content-Disposition value into name/value pairs once, in the
 * constructor, and answers lookups from that list. Names are stored in lower case with their RFC
 * 2231 suffix, so a lookup either matches a name whole or gathers its numbered sections and joins
 * them. text() prefers the sections and yields Unicode; value() prefers the plain form and yields
 * bytes.
 */
#include "mime/ParameterList.h"

#include "mime/Charset.h"
#include "mime/Rfc2047.h"
#include "mime/TransferDecoding.h"

#include <algorithm>

namespace mime {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// RFC 2231 %XX escapes; a "%" not followed by two hex digits stays as written.
QByteArray percentDecoded(QByteArrayView s)
{
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the view: "%41" gives 4 * 16 + 1 = 65, an 'A', while a final
        // "%4" is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() && transfer::hexValue(s[i + 1]) >= 0 &&
            transfer::hexValue(s[i + 2]) >= 0) {
            out.append(char(transfer::hexValue(s[i + 1]) * 16 + transfer::hexValue(s[i + 2])));
            i += 2;
        } else {
            out.append(s[i]);
        }
    }
    return out;
}

} // namespace

ParameterList::ParameterList(QByteArrayView value)
{
    const qsizetype n = value.size();
    qsizetype i = value.indexOf(';');
    if (i < 0)
        return;
    // Every turn leaves i on a ";" or at the end, and the next one skips separators first, so the
    // loop keeps advancing and empty parameters as in ";;" vanish.
    while (i < n) {
        while (i < n && (isBlank(value[i]) || value[i] == ';'))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && value[i] != '=' && value[i] != ';')
            ++i;
        if (i >= n || value[i] == ';')
            continue; // a word without "=": not a parameter
        const QByteArray name =
            value.sliced(nameStart, i - nameStart).trimmed().toByteArray().toLower();
        ++i; // '='
        while (i < n && isBlank(value[i]))
            ++i;
        QByteArray text;
        if (i < n && value[i] == '"') {
            ++i;
            while (i < n && value[i] != '"') {
                if (value[i] == '\\' && i + 1 < n && (value[i + 1] == '"' || value[i + 1] == '\\'))
                    ++i;
                text.append(value[i]);
                ++i;
            }
            while (i < n && value[i] != ';')
                ++i; // closing quote and anything up to the next parameter
        } else {
            const qsizetype start = i;
            while (i < n && value[i] != ';')
                ++i;
            text = value.sliced(start, i - start).trimmed().toByteArray();
            if (text.isEmpty())
                continue; // "name=" with nothing after it sets nothing; name="" sets ""
        }
        if (!name.isEmpty())
            m_parameters.push_back({name, std::move(text)});
    }
}

// The whole stored name has to match, so "filename" does not find "filename*0". Of repeated
// parameters the first one written wins.
const ParameterList::Parameter *ParameterList::plain(QByteArrayView name) const
{
    for (const Parameter &p : m_parameters)
        if (p.name.size() == name.size() &&
            qstrnicmp(p.name.constData(), p.name.size(), name.data(), name.size()) == 0)
            return &p;
    return nullptr;
}

// Orders the sections by number, however they were written: "filename*1=.pdf; filename*0=a" later
// joins to "a.pdf". A suffix that is not a number from 0 up is passed over, and a gap in the
// numbers does not end the list.
std::vector<ParameterList::Section> ParameterList::sectionsOf(QByteArrayView name) const
{
    std::vector<Section> sections;
    const QByteArray prefix = name.toByteArray().toLower() + '*';
    for (const Parameter &p : m_parameters) {
        if (!p.name.startsWith(prefix))
            continue;
        QByteArrayView rest = QByteArrayView(p.name).sliced(prefix.size());
        // This form counts as section 0, so beside a "name*0" the one written first is kept.
        if (rest.isEmpty()) { // name*=charset'lang'value
            sections.push_back({0, true, p.value});
            continue;
        }
        const bool encoded = rest.endsWith('*');
        if (encoded)
            rest.chop(1);
        bool ok = false;
        const int index = rest.toInt(&ok);
        if (ok && index >= 0)
            sections.push_back({index, encoded, p.value});
    }
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section &a, const Section &b) { return a.index < b.index; });
    // A repeated section number keeps its first occurrence.
    sections.erase(
        std::unique(sections.begin(), sections.end(),
                    [](const Section &a, const Section &b) { return a.index == b.index; }),
        sections.end());
    return sections;
}

// Joins bytes before any charset conversion, because a multi-byte character may be split between
// two sections. Only an encoded first section can set *charsetName, so callers pass it in empty.
QByteArray ParameterList::joinSections(const std::vector<Section> &sections,
                                       QByteArray *charsetName)
{
    QByteArray bytes;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        QByteArrayView v = sections[i].value;
        if (sections[i].encoded && i == 0) {
            // charset'language'text; a value without the two quotes has no charset.
            const qsizetype q1 = v.indexOf('\'');
            const qsizetype q2 = q1 >= 0 ? v.indexOf('\'', q1 + 1) : -1;
            if (q2 >= 0) {
                *charsetName = v.first(q1).toByteArray();
                // Cut before unescaping, so that an escaped quote (%27) is not taken for a
                // delimiter. In utf-8''%E2%82%AC the quotes stand at 5 and 6, which leaves three
                // escaped bytes.
                v = v.sliced(q2 + 1);
            }
        }
        bytes += sections[i].encoded ? percentDecoded(v) : v.toByteArray();
    }
    return bytes;
}

// Given both filename="x" and filename*=utf-8''y, this returns "y".
std::optional<QString> ParameterList::text(QByteArrayView name) const
{
    const std::vector<Section> sections = sectionsOf(name);
    if (sections.empty()) {
        if (const Parameter *p = plain(name))
            return rfc2047::decode(p->value);
        return std::nullopt;
    }
    QByteArray charsetName;
    const QByteArray bytes = joinSections(sections, &charsetName);
    if (!charsetName.isEmpty())
        return charset::toUnicode(bytes, charsetName);
    // No declared charset: senders put encoded words or raw UTF-8 here too.
    return rfc2047::decode(bytes);
}

// Asks for the plain form first, the reverse of text(). A charset declared by the sections is
// stripped from the bytes and dropped.
std::optional<QByteArray> ParameterList::value(QByteArrayView name) const
{
    if (const Parameter *p = plain(name))
        return p->value;
    const std::vector<Section> sections = sectionsOf(name);
    if (sections.empty())
        return std::nullopt;
    QByteArray charsetName;
    return joinSections(sections, &charsetName);
}

} // namespace mime
