#include "mime/MessageStructure.h"

#include "mime/BoundaryStack.h"
#include "mime/HeaderBlock.h"
#include "mime/MediaType.h"
#include "mime/MimeLimits.h"
#include "mime/ParameterList.h"

#include <cstring>
#include <optional>

namespace mime {

namespace {

// The words of the limits in the log name these values.
static_assert(limits::kMaxNestingDepth == 50 && limits::kMaxParts == 10000 &&
              limits::kMaxHeaderFields == 50000);

using Match = BoundaryStack::Match; // None also stands for "end of the data"
using Part = MessageStructure::Part;

struct Span {
    qsizetype begin = -1;
    qsizetype end = -1;
    bool isSet() const { return begin >= 0; }
};

/// The fields of one header block that decide the structure below it.
struct HeaderInfo {
    bool readable = true;        // false: the top block starts with a line that is no field
    Match endedBy = Match::None; // a boundary line ended the block (the part has no content)
    Span contentType;            // value of the last Content-Type field
    Span transferEncoding;       // value of the first Content-Transfer-Encoding field
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.size() == b.size() && qstrnicmp(a.data(), a.size(), b.data(), b.size()) == 0;
}

/// A header line any parser reads alike: no NUL byte, no CR but the one before the LF.
bool isPlainLine(QByteArrayView line)
{
    if (std::memchr(line.data(), 0, size_t(line.size())))
        return false;
    const void *cr = std::memchr(line.data(), '\r', size_t(line.size()));
    return !cr || static_cast<const char *>(cr) == line.data() + line.size() - 1;
}

/// A field name of printable ASCII with the colon right after it.
bool isPlainFieldName(QByteArrayView line, QByteArrayView name)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return false;
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 33 || c > 126)
            return false;
    }
    return true;
}

/// A line of a message holds at most 998 characters; a field name or a boundary longer
/// than that is no mail any writer made, and parsers bound their buffers differently.
constexpr qsizetype kMaxLine = 998;

/// Printable ASCII, blanks and line breaks only: parsers differ on which other bytes count
/// as white space ("\f", "\v") and on what 8-bit bytes in a Content-* value mean.
bool isPlainAscii(QByteArrayView v)
{
    for (char ch : v) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c > 0x7e)
            return false;
    }
    return true;
}

/// A parameter name: a token, or an RFC 2231 one ("name*", "name*0", "name*0*").
bool isPlainParameterName(QByteArrayView name)
{
    const qsizetype star = name.indexOf('*');
    if (star < 0)
        return true;
    if (star == 0)
        return false;
    qsizetype i = star + 1;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i < name.size() && name[i] == '*' && i > star + 1)
        ++i;
    return i == name.size();
}

bool isTokenChar(char ch)
{
    const auto c = static_cast<unsigned char>(ch);
    return c > 32 && c < 127 && !std::strchr("()<>@,;:\\\"/[]?=", c);
}

/// A Content-Type value in the plain form of the standard, "type/subtype" and then
/// `; name=value` parameters, the value a token or a quoted string. Parsers part ways
/// on anything else (comments, stray bytes, a parameter without "="), and on a multipart
/// that decides whether there is a boundary at all.
bool isPlainContentType(QByteArrayView v)
{
    qsizetype i = 0;
    auto blanks = [&] {
        while (i < v.size() && isBlank(v[i]))
            ++i;
    };
    auto token = [&] {
        const qsizetype from = i;
        while (i < v.size() && isTokenChar(v[i]))
            ++i;
        return i > from;
    };
    blanks();
    if (!token() || i >= v.size() || v[i++] != '/' || !token())
        return false;
    blanks();
    while (i < v.size()) {
        if (v[i++] != ';')
            return false;
        blanks();
        if (i == v.size())
            return true; // one ";" at the end
        const qsizetype nameStart = i;
        if (!token() || !isPlainParameterName(v.sliced(nameStart, i - nameStart)))
            return false;
        blanks();
        if (i >= v.size() || v[i++] != '=')
            return false;
        blanks();
        if (i < v.size() && v[i] == '"') {
            for (++i; i < v.size() && v[i] != '"'; ++i) {
                const auto c = static_cast<unsigned char>(v[i]);
                if (c < 32 || c == 127)
                    return false;
                if (v[i] == '\\' && ++i >= v.size())
                    return false;
            }
            if (i++ >= v.size())
                return false; // no closing quote
        } else if (!token()) {
            return false;
        }
        blanks();
    }
    return true;
}

/// A Content-Transfer-Encoding value that is one of the names, nothing else.
bool isPlainEncodingName(QByteArrayView value)
{
    static const char *const names[] = {
        "7bit", "8bit", "binary", "base64", "quoted-printable", "x-uuencode", "uuencode", "x-uue"};
    for (const char *name : names)
        if (sameName(value, QByteArrayView(name)))
            return true;
    return false;
}

/// Walks the message as the parser will: header blocks, multipart bodies split at their
/// boundaries, enclosed messages opened; counts depth, parts and fields on the way, and
/// records the parts while the message stays regular.
class StructureScan {
public:
    explicit StructureScan(QByteArrayView data) : m_data(data) {}

    MessageStructure run(qsizetype start)
    {
        m_pos = start;
        m_result.parts.emplace_back();
        object(0, false, start, true, 0);
        if (m_cutAt >= 0) {
            m_result.length = m_cutAt;
            m_result.cut = true;
            m_result.limit = m_limit;
            m_regular = false;
        } else {
            m_result.length = m_data.size();
        }
        m_result.regular = m_regular;
        if (!m_regular) {
            m_result.parts.clear();
            m_result.fields.clear();
        }
        return std::move(m_result);
    }

private:
    bool stopped() const { return m_cutAt >= 0; }
    void cutAt(qsizetype at, const char *limit)
    {
        if (m_cutAt < 0) {
            m_cutAt = at;
            m_limit = limit;
        }
    }
    void irregular() { m_regular = false; }
    QByteArrayView currentLine() const
    {
        return m_data.sliced(m_pos, headers::lineEnd(m_data, m_pos) - m_pos);
    }
    void skipLine() { m_pos = qMin(headers::lineEnd(m_data, m_pos) + 1, m_data.size()); }
    QByteArray unfolded(Span s) const
    {
        return headers::unfold(m_data.sliced(s.begin, s.end - s.begin));
    }
    int addPart(int parent)
    {
        m_result.parts.emplace_back();
        const int index = int(m_result.parts.size()) - 1;
        m_result.parts[parent].children.push_back(index);
        return index;
    }

    /// End of content that starts at `from` and runs to the boundary line at `m_pos`, or
    /// to the end of the data: the line break before a boundary belongs to the boundary.
    qsizetype contentEndFrom(qsizetype from, Match match) const
    {
        if (match == Match::None)
            return m_data.size();
        qsizetype end = m_pos;
        if (end > from && m_data[end - 1] == '\n')
            --end;
        if (end > from && m_data[end - 1] == '\r')
            --end;
        return end;
    }

    /// Content up to the next boundary line of any open multipart.
    Match content()
    {
        const qsizetype from = m_pos;
        Match match;
        bool nearMiss = false;
        m_pos = m_bounds.findBoundaryLine(m_data, m_pos, &match, m_regular ? &nearMiss : nullptr);
        if (nearMiss)
            irregular();
        if (m_regular && match != Match::None) {
            // Parsers tell a boundary's line break by the boundary line's own ending; a
            // message whose line ends differ there reads differently between them.
            const qsizetype end = headers::lineEnd(m_data, m_pos);
            const bool crlf = end > m_pos && m_data[end - 1] == '\r';
            if (end >= m_data.size() ||
                (m_pos > from && (m_pos >= 2 && m_data[m_pos - 2] == '\r') != crlf))
                irregular();
        }
        return match;
    }

    HeaderInfo headerBlock(bool topLevel, int partIndex)
    {
        enum class Kind { Ignored, ContentType, TransferEncoding, Other };
        HeaderInfo info;
        bool fieldOpen = false;
        bool anyField = false;
        bool anyContentType = false;
        Kind kind = Kind::Ignored;
        qsizetype valueStart = 0;
        auto closeField = [&](qsizetype end) {
            if (m_regular && (kind == Kind::ContentType || kind == Kind::TransferEncoding) &&
                !isPlainAscii(m_data.sliced(valueStart, end - valueStart)))
                irregular();
            if (kind == Kind::ContentType)
                info.contentType = {valueStart, end};
            else if (kind == Kind::TransferEncoding && !info.transferEncoding.isSet())
                info.transferEncoding = {valueStart, end};
            kind = Kind::Ignored;
        };
        // A field the part's reading depends on must be there once: parsers differ in
        // which of two they take.
        auto note = [&](qsizetype &offset) {
            if (offset >= 0)
                irregular();
            offset = m_pos;
        };

        while (m_pos < m_data.size()) {
            const QByteArrayView line = currentLine();
            if (fieldOpen && !line.isEmpty() && isBlank(line[0])) {
                if (m_regular && !isPlainLine(line))
                    irregular();
                skipLine(); // continuation
                continue;
            }
            closeField(m_pos);
            fieldOpen = false;
            if (headers::isEmptyLine(line)) {
                skipLine();
                return info;
            }
            if (!m_bounds.isEmpty() && line.startsWith("--")) {
                info.endedBy = m_bounds.classify(line);
                if (info.endedBy != Match::None) {
                    irregular();
                    return info;
                }
            }
            if (const auto name = headers::fieldName(line)) {
                if (++m_fields > limits::kMaxHeaderFields) {
                    cutAt(m_pos, "the limit of 50,000 header fields was reached");
                    return info;
                }
                anyField = fieldOpen = true;
                valueStart = m_pos + line.indexOf(':') + 1;
                if (sameName(*name, "Content-Type")) {
                    kind = Kind::ContentType;
                    if (anyContentType)
                        m_result.laterContentTypes.push_back(m_pos);
                    anyContentType = true;
                } else if (sameName(*name, "Content-Transfer-Encoding"))
                    kind = Kind::TransferEncoding;
                else
                    kind = Kind::Other;
                if (m_regular) {
                    if (!isPlainFieldName(line, *name) || !isPlainLine(line) ||
                        name->size() > kMaxLine)
                        irregular();
                    Part &part = m_result.parts[partIndex];
                    if (topLevel)
                        m_result.fields.push_back({m_pos, name->size()});
                    if (kind == Kind::ContentType)
                        note(part.contentType);
                    else if (kind == Kind::TransferEncoding && info.transferEncoding.isSet())
                        irregular();
                    else if (sameName(*name, "Content-Disposition"))
                        note(part.disposition);
                    else if (sameName(*name, "Content-Id"))
                        note(part.contentId);
                    else if (sameName(*name, "Subject") && part.subject < 0)
                        part.subject = m_pos;
                }
            } else if (!anyField && topLevel) {
                info.readable = false; // the parser gives up on such a message
                irregular();
                return info;
            } else {
                // Before the first field the line is skipped; after it, it is ignored
                // together with its continuation lines.
                irregular();
                fieldOpen = anyField;
            }
            skipLine();
        }
        closeField(m_data.size());
        irregular(); // no empty line ends the block
        return info;
    }

    /// One part from its header block on. `refuseAt` is where to cut if the part is one
    /// too many or too deep (the boundary line that opens it, or where it starts).
    Match object(int depth, bool parentIsDigest, qsizetype refuseAt, bool topLevel, int partIndex)
    {
        if (depth > limits::kMaxNestingDepth || m_parts >= limits::kMaxParts) {
            cutAt(refuseAt, depth > limits::kMaxNestingDepth
                                ? "the nesting limit of 50 levels was reached"
                                : "the limit of 10,000 parts was reached");
            return Match::None;
        }
        ++m_parts;
        const HeaderInfo info = headerBlock(topLevel, partIndex);
        if (stopped() || !info.readable)
            return Match::None;
        if (info.endedBy != Match::None)
            return info.endedBy;
        if (topLevel && m_result.fields.empty())
            irregular();
        m_result.parts[partIndex].bodyBegin = m_pos;

        QByteArray typeValue;
        std::optional<MediaType> type;
        if (info.contentType.isSet()) {
            typeValue = unfolded(info.contentType);
            type = MediaType::parse(typeValue);
            if (!type || (m_regular && !isPlainContentType(typeValue)))
                irregular();
        }
        if (!type)
            type = parentIsDigest ? MediaType{"message", "rfc822"} : MediaType{"text", "plain"};

        if (type->isMultipart()) {
            const auto boundary = ParameterList(typeValue).value("boundary");
            if (!boundary) {
                irregular();
                return content(); // read as one body (an empty boundary="" is a boundary)
            }
            // Sections of an RFC 2231 boundary are joined, encoded words in it decoded,
            // and blanks or quotes around it dropped, by rules of each parser's own.
            const QByteArrayView b = *boundary;
            if (b.isEmpty() || isBlank(b.front()) || isBlank(b.back()) || b.contains('"') ||
                b.contains('\\') || b.contains("=?") || b.size() + 4 > kMaxLine ||
                depth >= limits::kMaxNestingDepth || typeValue.toLower().contains("boundary*"))
                irregular();
            Part &part = m_result.parts[partIndex];
            part.kind = Part::Kind::Multipart;
            part.alternative = type->subtype == "alternative";
            part.digest = type->subtype == "digest";
            return multipart(depth, *boundary, part.digest, partIndex);
        }
        transfer::Encoding encoding = transfer::Encoding::Identity;
        if (info.transferEncoding.isSet()) {
            const QByteArray name = unfolded(info.transferEncoding);
            encoding = transfer::encodingFromName(name);
            if (m_regular && !isPlainEncodingName(name))
                irregular();
        }
        const qsizetype begin = m_pos;
        Match match;
        if (type->isEnclosedMessage() && encoding == transfer::Encoding::Identity) {
            m_result.parts[partIndex].kind = Part::Kind::Message;
            match = enclosedMessage(depth, partIndex);
        } else {
            m_result.parts[partIndex].encoding = encoding;
            match = content();
        }
        m_result.parts[partIndex].contentEnd = contentEndFrom(begin, match);
        return match;
    }

    Match multipart(int depth, const QByteArray &boundary, bool isDigest, int partIndex)
    {
        if (m_bounds.overlaps(boundary))
            irregular();
        m_bounds.push(boundary);
        const qsizetype prologue = m_pos;
        Match match = content();
        m_result.parts[partIndex].contentEnd = contentEndFrom(prologue, match);
        if (match != Match::Immediate)
            irregular(); // not a single part
        while (match == Match::Immediate && !stopped()) {
            const qsizetype boundaryLine = m_pos;
            skipLine();
            const int child = m_regular ? addPart(partIndex) : 0;
            match = object(depth + 1, isDigest, boundaryLine, false, child);
        }
        if (stopped())
            return Match::None;
        if (match == Match::ImmediateEnd) {
            skipLine();
            m_bounds.pop();
            return content(); // epilogue
        }
        irregular(); // not closed by its own boundary
        m_bounds.pop();
        // An outer boundary ended this multipart; it may be the new innermost one's.
        if (m_pos < m_data.size()) {
            if (match == Match::ParentEnd && m_bounds.isInnermost(currentLine(), true))
                match = Match::ImmediateEnd;
            else if (match == Match::Parent && m_bounds.isInnermost(currentLine(), false))
                match = Match::Immediate;
        }
        return match;
    }

    Match enclosedMessage(int depth, int partIndex)
    {
        if (!m_bounds.isEmpty() && m_pos < m_data.size()) {
            // A boundary right away leaves the enclosed message empty.
            const Match match = m_bounds.classify(currentLine());
            if (match != Match::None) {
                irregular();
                return match;
            }
        }
        // The enclosed message starts with a field of its own.
        if (m_pos >= m_data.size() || !headers::fieldName(currentLine()) ||
            currentLine().startsWith("From "))
            irregular();
        const int child = m_regular ? addPart(partIndex) : 0;
        return object(depth + 1, false, m_pos, false, child);
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    qsizetype m_cutAt = -1;
    const char *m_limit = "";
    int m_parts = 0;
    int m_fields = 0;
    bool m_regular = true;
    BoundaryStack m_bounds;
    MessageStructure m_result;
};

} // namespace

MessageStructure MessageStructure::scan(QByteArrayView message, qsizetype start)
{
    return StructureScan(message).run(start);
}

} // namespace mime
