#include "mime/ParseGuard.h"

#include "mime/BoundaryStack.h"
#include "mime/HeaderBlock.h"
#include "mime/MediaType.h"
#include "mime/MimeLimits.h"
#include "mime/ParameterList.h"
#include "mime/TransferDecoding.h"

#include <optional>

namespace mime {

namespace {

// The words of the limits in the log name these values.
static_assert(limits::kMaxNestingDepth == 50 && limits::kMaxParts == 10000 &&
              limits::kMaxHeaderFields == 50000);

using Match = BoundaryStack::Match; // None also stands for "end of the data"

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

/// Walks the message as the parser will: header blocks, multipart bodies split at their
/// boundaries, enclosed messages opened; counts depth, parts and fields on the way.
class StructureScan {
public:
    explicit StructureScan(QByteArrayView data) : m_data(data) {}

    ParseGuard::Result run(qsizetype start)
    {
        m_pos = start;
        object(0, false, start, true);
        if (m_cutAt >= 0)
            return {m_cutAt, true, m_limit};
        return {m_data.size(), false};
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
    QByteArrayView currentLine() const
    {
        return m_data.sliced(m_pos, headers::lineEnd(m_data, m_pos) - m_pos);
    }
    void skipLine() { m_pos = qMin(headers::lineEnd(m_data, m_pos) + 1, m_data.size()); }
    QByteArray unfolded(Span s) const
    {
        return headers::unfold(m_data.sliced(s.begin, s.end - s.begin));
    }

    /// Content up to the next boundary line of any open multipart.
    Match content()
    {
        Match match;
        m_pos = m_bounds.findBoundaryLine(m_data, m_pos, &match);
        return match;
    }

    HeaderInfo headerBlock(bool topLevel)
    {
        enum class Kind { Ignored, ContentType, TransferEncoding, Other };
        HeaderInfo info;
        bool fieldOpen = false;
        bool anyField = false;
        Kind kind = Kind::Ignored;
        qsizetype valueStart = 0;
        auto closeField = [&](qsizetype end) {
            if (kind == Kind::ContentType)
                info.contentType = {valueStart, end};
            else if (kind == Kind::TransferEncoding && !info.transferEncoding.isSet())
                info.transferEncoding = {valueStart, end};
            kind = Kind::Ignored;
        };

        while (m_pos < m_data.size()) {
            const QByteArrayView line = currentLine();
            if (fieldOpen && !line.isEmpty() && isBlank(line[0])) {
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
                if (info.endedBy != Match::None)
                    return info;
            }
            if (const auto name = headers::fieldName(line)) {
                if (++m_fields > limits::kMaxHeaderFields) {
                    cutAt(m_pos, "the limit of 50,000 header fields was reached");
                    return info;
                }
                anyField = fieldOpen = true;
                valueStart = m_pos + line.indexOf(':') + 1;
                if (sameName(*name, "Content-Type"))
                    kind = Kind::ContentType;
                else if (sameName(*name, "Content-Transfer-Encoding"))
                    kind = Kind::TransferEncoding;
                else
                    kind = Kind::Other;
            } else if (!anyField && topLevel) {
                info.readable = false; // the parser gives up on such a message
                return info;
            } else {
                // Before the first field the line is skipped; after it, it is ignored
                // together with its continuation lines.
                fieldOpen = anyField;
            }
            skipLine();
        }
        closeField(m_data.size());
        return info;
    }

    /// One part from its header block on. `refuseAt` is where to cut if the part is one
    /// too many or too deep (the boundary line that opens it, or where it starts).
    Match object(int depth, bool parentIsDigest, qsizetype refuseAt, bool topLevel)
    {
        if (depth > limits::kMaxNestingDepth || m_parts >= limits::kMaxParts) {
            cutAt(refuseAt, depth > limits::kMaxNestingDepth
                                ? "the nesting limit of 50 levels was reached"
                                : "the limit of 10,000 parts was reached");
            return Match::None;
        }
        ++m_parts;
        const HeaderInfo info = headerBlock(topLevel);
        if (stopped() || !info.readable)
            return Match::None;
        if (info.endedBy != Match::None)
            return info.endedBy;

        QByteArray typeValue;
        std::optional<MediaType> type;
        if (info.contentType.isSet()) {
            typeValue = unfolded(info.contentType);
            type = MediaType::parse(typeValue);
        }
        if (!type)
            type = parentIsDigest ? MediaType{"message", "rfc822"} : MediaType{"text", "plain"};

        if (type->isMultipart()) {
            const auto boundary = ParameterList(typeValue).value("boundary");
            if (!boundary)
                return content(); // read as one body (an empty boundary="" is a boundary)
            return multipart(depth, *boundary, type->subtype == "digest");
        }
        const bool encoded = info.transferEncoding.isSet() &&
                             transfer::encodingFromName(unfolded(info.transferEncoding)) !=
                                 transfer::Encoding::Identity;
        if (type->isEnclosedMessage() && !encoded)
            return enclosedMessage(depth);
        return content();
    }

    Match multipart(int depth, const QByteArray &boundary, bool isDigest)
    {
        m_bounds.push(boundary);
        Match match = content(); // prologue
        while (match == Match::Immediate && !stopped()) {
            const qsizetype boundaryLine = m_pos;
            skipLine();
            match = object(depth + 1, isDigest, boundaryLine, false);
        }
        if (stopped())
            return Match::None;
        if (match == Match::ImmediateEnd) {
            skipLine();
            m_bounds.pop();
            return content(); // epilogue
        }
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

    Match enclosedMessage(int depth)
    {
        if (!m_bounds.isEmpty() && m_pos < m_data.size()) {
            // A boundary right away leaves the enclosed message empty.
            const Match match = m_bounds.classify(currentLine());
            if (match == Match::Immediate || match == Match::ImmediateEnd || match == Match::Parent)
                return match;
            if (match == Match::ParentEnd && !currentLine().startsWith("From "))
                return match;
        }
        return object(depth + 1, false, m_pos, false);
    }

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    qsizetype m_cutAt = -1;
    const char *m_limit = "";
    int m_parts = 0;
    int m_fields = 0;
    BoundaryStack m_bounds;
};

} // namespace

ParseGuard::Result ParseGuard::check(QByteArrayView message, qsizetype start)
{
    return StructureScan(message).run(start);
}

} // namespace mime
