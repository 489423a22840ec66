#include "mime/MimeMessage.h"

#include "mime/BoundaryStack.h"
#include "mime/Charset.h"
#include "mime/GMimeSupport_p.h"
#include "mime/HeaderBlock.h"
#include "mime/MediaType.h"
#include "mime/MessageStructure.h"
#include "mime/MimeLimits.h"
#include "mime/ParameterList.h"
#include "mime/Rfc2047.h"
#include "mime/TransferDecoding.h"
#include "mime/UuencodedBlocks.h"

#include <algorithm>
#include <cstring>

namespace mime {

namespace {

using detail::GObjectPtr;

/// What a later Content-Type field of a part is renamed to: as long as the name it
/// replaces, so every offset into the message stays as it was.
constexpr char kLaterContentType[] = "X-Later-Type";
static_assert(sizeof kLaterContentType == sizeof "Content-Type");

/// Where the header block begins: an mbox "From " line, or a line of blanks that some
/// tools write first, is no header field and would make the parser give up.
qsizetype messageStart(QByteArrayView data)
{
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype end = headers::lineEnd(data, pos);
        QByteArrayView line = data.sliced(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        const bool fromLine = line.startsWith("From ") || line.startsWith(">From ");
        const bool blanks = !line.isEmpty() && line.trimmed().isEmpty();
        if (!fromLine && !blanks)
            break;
        pos = qMin(end + 1, data.size());
    }
    return pos;
}

GMimeHeader *findHeader(GMimeObject *object, const char *name, bool last)
{
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    const int count = std::min(g_mime_header_list_get_count(list), limits::kMaxHeaderFields);
    GMimeHeader *found = nullptr;
    for (int i = 0; i < count; ++i) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, i);
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) != 0)
            continue;
        found = header;
        if (!last)
            break;
    }
    return found;
}

/// The unfolded raw value of a field; empty when absent. The part's own Content-* fields
/// count as the parser counts them: the last one of a name wins.
QByteArray lastFieldValue(GMimeObject *object, const char *name)
{
    GMimeHeader *header = findHeader(object, name, true);
    return header ? headers::unfold(g_mime_header_get_raw_value(header)) : QByteArray();
}

/// Smallest stream offset of an object's own header fields; -1 when it has none.
gint64 firstHeaderOffset(GMimeObject *object)
{
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    gint64 first = -1;
    const int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
        const gint64 offset = g_mime_header_get_offset(g_mime_header_list_get_header_at(list, i));
        if (offset >= 0 && (first < 0 || offset < first))
            first = offset;
    }
    return first;
}

transfer::Encoding encodingOf(GMimePart *part)
{
    switch (g_mime_part_get_content_encoding(part)) {
    case GMIME_CONTENT_ENCODING_BASE64:
        return transfer::Encoding::Base64;
    case GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE:
        return transfer::Encoding::QuotedPrintable;
    case GMIME_CONTENT_ENCODING_UUENCODE:
        return transfer::Encoding::Uuencode;
    default:
        return transfer::Encoding::Identity;
    }
}

QString decodedSubject(GMimeObject *headersOf)
{
    GMimeHeader *subject = findHeader(headersOf, "Subject", false);
    return subject ? decodeHeaderValue(g_mime_header_get_raw_value(subject)) : QString();
}

/// A leaf's description from the values of its Content-* fields.
MimeLeaf describeLeaf(const QByteArray &contentType, const QByteArray &disposition,
                      QByteArray contentId, bool messagePart, bool parentIsDigest)
{
    MimeLeaf leaf;
    if (const auto type = MediaType::parse(contentType))
        leaf.contentType = type->name();
    else if (parentIsDigest || messagePart)
        leaf.contentType = "message/rfc822"; // what a part of multipart/digest is by default
    const ParameterList typeParameters(contentType);
    if (auto charsetName = typeParameters.value("charset"))
        leaf.charset = charsetName->trimmed().toLower();
    if (auto name = typeParameters.text("name"))
        leaf.nameParam = *name;
    auto says = [&](const char *parameter, QByteArrayView value) {
        const auto given = typeParameters.value(parameter);
        return given && given->trimmed().compare(value, Qt::CaseInsensitive) == 0;
    };
    leaf.flowed = says("format", "flowed");
    leaf.delSp = says("delsp", "yes");

    if (!disposition.isEmpty()) {
        const qsizetype semicolon = disposition.indexOf(';');
        leaf.disposition =
            (semicolon < 0 ? disposition : disposition.left(semicolon)).trimmed().toLower();
        if (auto filename = ParameterList(disposition).text("filename"))
            leaf.filenameParam = *filename;
    }

    const qsizetype open = contentId.indexOf('<');
    const qsizetype close = contentId.lastIndexOf('>');
    if (open >= 0 && close > open)
        contentId = contentId.mid(open + 1, close - open - 1).trimmed();
    leaf.contentId = contentId;
    return leaf;
}

} // namespace

/// The parse over the caller's bytes, and the leaves read from it: a regular message is
/// read from its structure as scanned, anything else from GMime's tree.
class MimeMessagePrivate {
public:
    MimeMessagePrivate(const QByteArray &message, MimeMessage::Reading reading);

    std::optional<QByteArray> rawHeader(const char *name) const;
    QByteArray content(std::size_t index, QString *problem) const;
    std::optional<QByteArrayView> contentAsWritten(std::size_t index) const;
    QByteArray sharedContent(QByteArrayView asWritten) const;
    bool contentMayHoldUuencode(std::size_t index) const;
    int headerFieldCount() const;
    QByteArray preamble() const;
    bool readFromStructure() const { return m_structure.regular; }

    std::vector<MimeLeaf> leaves;
    bool truncated = false;
    QString truncation;
    /// The charset the message's own text parts declare: the reading of raw 8-bit header
    /// text when it is not UTF-8.
    QByteArray textCharset;

private:
    /// Where the bytes of a leaf lie and how they are encoded.
    struct Source {
        qsizetype begin = 0;
        qsizetype end = 0;
        transfer::Encoding encoding = transfer::Encoding::Identity;
    };

    void parse(qsizetype start);
    /// Where a leaf sits among alternatives: group and branch, -1 outside any.
    struct AlternativePlace {
        int group = -1;
        int branch = -1;
    };

    void collect(GMimeObject *object, int depth, AlternativePlace place, bool parentIsDigest,
                 BoundaryStack &bounds);
    void collectScanned(int index, AlternativePlace place, bool parentIsDigest);
    bool roomForLeaf();
    void noteTruncation(const QString &what);
    MimeLeaf describe(GMimeObject *object, bool parentIsDigest) const;
    void readEncodedEnclosedSubject(MimeLeaf &leaf, const Source &source) const;
    /// The unfolded value of the field whose line starts at `offset`; empty for -1.
    QByteArray scannedValue(qsizetype offset) const;
    void addLeaf(MimeLeaf leaf, Source source);
    void finish();
    void addBodyOnlyLeaf();
    qsizetype bodyStart(GMimeObject *object, const BoundaryStack &bounds) const;
    qsizetype contentEnd(qsizetype from, const BoundaryStack &bounds) const;
    Source enclosedMessageRange(GMimeMessagePart *part, const BoundaryStack &bounds) const;

    QByteArray m_original; // a shallow copy: keeps the caller's data alive, no deep copy
    QByteArray m_bytes;    // what is parsed: the original, or a copy with its header block mended
    QByteArrayView m_data; // what the parser reads (the guard may cut it short)
    QByteArray m_patched;  // a copy with its last line ended, in the rare case that needs it
    // Declared before m_root: GMime's content streams read this array until the tree goes.
    std::unique_ptr<detail::BorrowedByteArray> m_array;
    GObjectPtr<GMimeObject> m_root;
    MessageStructure m_structure; // regular: what the leaves were read from, not m_root
    std::vector<Source> m_sources;
    int m_alternativeGroups = 0;
};

MimeMessagePrivate::MimeMessagePrivate(const QByteArray &message, MimeMessage::Reading reading)
    : m_original(message), m_bytes(message), m_data(m_bytes)
{
    qsizetype start = messageStart(m_data);
    if (auto mended = headers::mendedHeaderBlock(m_data, start)) {
        // A header block that would read wrong as written (blanks on its separator line,
        // no separator, bare CR line ends): the parser reads a mended copy.
        m_bytes = std::move(*mended);
        m_data = m_bytes;
        start = messageStart(m_data);
    }
    MessageStructure structure = MessageStructure::scan(m_data, start);
    if (!structure.laterContentTypes.empty()) {
        // A part may say what it is once. Readers take the first Content-Type field, and a
        // later one (a list server's or a broken mailer's) read instead turns a multipart
        // into one text of raw MIME: both readings see only the first.
        if (m_bytes.constData() == m_original.constData())
            m_bytes = QByteArray(m_data.data(), m_data.size());
        for (const qsizetype offset : structure.laterContentTypes)
            std::memcpy(m_bytes.data() + offset, kLaterContentType, sizeof kLaterContentType - 1);
        m_data = m_bytes;
        structure = MessageStructure::scan(m_data, start);
    }
    if (structure.cut)
        noteTruncation(QStringLiteral("%1; the last %2 bytes of the message were left out")
                           .arg(QString::fromLatin1(structure.limit))
                           .arg(m_data.size() - structure.length));
    m_data = m_data.first(structure.length);
    if (structure.regular && reading == MimeMessage::Reading::Any) {
        // Building GMime's tree of objects for each message and freeing it again was a
        // quarter of a conversion's time; most mail needs no more than the scan found.
        m_structure = std::move(structure);
        collectScanned(0, {}, false);
        finish();
        return;
    }

    detail::ensureGMimeInitialised();
    parse(start);
    if (!m_root && !m_data.isEmpty() && !m_data.endsWith('\n')) {
        // Cut off inside a field name: GMime gives up on the whole message. With the last
        // line ended, the fields before it read.
        m_patched = m_data.toByteArray() + '\n';
        m_data = m_patched;
        parse(start);
    }
    if (!m_root) {
        addBodyOnlyLeaf();
        return;
    }
    BoundaryStack bounds;
    collect(m_root.get(), 0, {}, false, bounds);
    finish();
}

void MimeMessagePrivate::finish()
{
    if (leaves.empty())
        addBodyOnlyLeaf();
    for (const MimeLeaf &leaf : leaves) {
        if (leaf.isText() && charset::isKnown(leaf.charset)) {
            textCharset = leaf.charset;
            break;
        }
    }
}

void MimeMessagePrivate::noteTruncation(const QString &what)
{
    truncated = true;
    if (!truncation.isEmpty())
        truncation += QStringLiteral("; ");
    truncation += what;
}

void MimeMessagePrivate::parse(qsizetype start)
{
    m_root.reset();
    m_array = std::make_unique<detail::BorrowedByteArray>(m_data.data(), m_data.size());
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(m_array->get()));
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
    g_mime_stream_seek(stream.get(), start, GMIME_STREAM_SEEK_SET);
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    // A part rather than a message: the message constructor would also parse every
    // address and date up front, work a summary never asks for. All top-level fields
    // stay on the part.
    m_root.reset(g_mime_parser_construct_part(parser.get(), nullptr));
}

void MimeMessagePrivate::addLeaf(MimeLeaf leaf, Source source)
{
    leaf.encodedSize = source.end - source.begin;
    if (leaf.mainType.isEmpty())
        leaf.mainType = leaf.contentType.isEmpty()
                            ? QByteArray("text")
                            : leaf.contentType.left(leaf.contentType.indexOf('/'));
    leaves.push_back(std::move(leaf));
    m_sources.push_back(source);
}

/// Text that is no readable message (no header block, a binary file): one text leaf
/// holding every byte, so nothing is lost.
void MimeMessagePrivate::addBodyOnlyLeaf()
{
    m_bytes = m_original;
    m_data = QByteArrayView(m_bytes);
    m_sources.clear();
    leaves.clear();
    addLeaf(MimeLeaf{}, {0, m_data.size(), transfer::Encoding::Identity});
}

MimeLeaf MimeMessagePrivate::describe(GMimeObject *object, bool parentIsDigest) const
{
    return describeLeaf(
        lastFieldValue(object, "Content-Type"), lastFieldValue(object, "Content-Disposition"),
        lastFieldValue(object, "Content-Id"), GMIME_IS_MESSAGE_PART(object), parentIsDigest);
}

void MimeMessagePrivate::collect(GMimeObject *object, int depth, AlternativePlace place,
                                 bool parentIsDigest, BoundaryStack &bounds)
{
    const bool inAlternative = place.group >= 0;
    if (!roomForLeaf())
        return;
    if (GMIME_IS_MULTIPART(object)) {
        auto *multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        if (count == 0 || depth >= limits::kMaxNestingDepth) {
            // No part could be read (no boundary, or one never used), or the nesting is too
            // deep: the body stands as one leaf, its bytes as they are.
            if (count > 0)
                noteTruncation(QStringLiteral("the nesting limit of %1 levels was reached; the "
                                              "parts below it are kept unopened")
                                   .arg(limits::kMaxNestingDepth));
            MimeLeaf leaf = describe(object, parentIsDigest);
            leaf.inAlternative = inAlternative;
            leaf.alternativeGroup = place.group;
            leaf.alternativeBranch = place.branch;
            const qsizetype begin = bodyStart(object, bounds);
            addLeaf(std::move(leaf),
                    {begin, contentEnd(begin, bounds), transfer::Encoding::Identity});
            return;
        }
        GMimeContentType *type = g_mime_object_get_content_type(object);
        const char *subtype = type ? g_mime_content_type_get_media_subtype(type) : nullptr;
        const bool opensAlternatives =
            !inAlternative && subtype && g_ascii_strcasecmp(subtype, "alternative") == 0;
        const int group = opensAlternatives ? m_alternativeGroups++ : place.group;
        const bool digest = subtype && g_ascii_strcasecmp(subtype, "digest") == 0;
        const char *boundary = g_mime_object_get_content_type_parameter(object, "boundary");
        bounds.push(boundary ? QByteArrayView(boundary) : QByteArrayView());
        for (int i = 0; i < count; ++i)
            collect(g_mime_multipart_get_part(multipart, i), depth + 1,
                    opensAlternatives ? AlternativePlace{group, i} : place, digest, bounds);
        bounds.pop();
        return;
    }

    MimeLeaf leaf = describe(object, parentIsDigest);
    leaf.inAlternative = inAlternative;
    leaf.alternativeGroup = place.group;
    leaf.alternativeBranch = place.branch;
    if (GMIME_IS_MESSAGE_PART(object)) {
        auto *part = GMIME_MESSAGE_PART(object);
        if (GMimeMessage *enclosed = g_mime_message_part_get_message(part))
            leaf.enclosedSubject = decodedSubject(GMIME_OBJECT(enclosed));
        addLeaf(std::move(leaf), enclosedMessageRange(part, bounds));
        return;
    }

    if (GMIME_IS_PART(object)) {
        auto *part = GMIME_PART(object);
        Source source;
        source.encoding = encodingOf(part);
        if (GMimeDataWrapper *wrapper = g_mime_part_get_content(part)) {
            GMimeStream *stream = g_mime_data_wrapper_get_stream(wrapper);
            g_mime_stream_reset(stream);
            source.begin = g_mime_stream_tell(stream);
            source.end = source.begin + std::max<gint64>(0, g_mime_stream_length(stream));
            // The line break before a boundary belongs to the boundary. GMime takes "\r\n"
            // or "\n" by the boundary line's own ending, so a last boundary without a line
            // break after it leaves the "\r" in the content.
            if (source.end > source.begin && source.end < m_data.size() &&
                m_data[source.end] == '\n' && m_data[source.end - 1] == '\r')
                --source.end;
        }
        readEncodedEnclosedSubject(leaf, source);
        addLeaf(std::move(leaf), source);
    }
}

void MimeMessagePrivate::collectScanned(int index, AlternativePlace place, bool parentIsDigest)
{
    using Kind = MessageStructure::Part::Kind;
    if (!roomForLeaf())
        return;
    const MessageStructure::Part &part = m_structure.parts[std::size_t(index)];
    if (part.kind == Kind::Multipart) {
        const bool opensAlternatives = place.group < 0 && part.alternative;
        const int group = opensAlternatives ? m_alternativeGroups++ : place.group;
        for (std::size_t i = 0; i < part.children.size(); ++i)
            collectScanned(part.children[i],
                           opensAlternatives ? AlternativePlace{group, int(i)} : place,
                           part.digest);
        return;
    }
    MimeLeaf leaf =
        describeLeaf(scannedValue(part.contentType), scannedValue(part.disposition),
                     scannedValue(part.contentId), part.kind == Kind::Message, parentIsDigest);
    leaf.inAlternative = place.group >= 0;
    leaf.alternativeGroup = place.group;
    leaf.alternativeBranch = place.branch;
    const Source source{part.bodyBegin, part.contentEnd, part.encoding};
    if (part.kind == Kind::Message) {
        const qsizetype subject = m_structure.parts[std::size_t(part.children.front())].subject;
        if (subject >= 0)
            leaf.enclosedSubject = decodeHeaderValue(scannedValue(subject));
    } else {
        readEncodedEnclosedSubject(leaf, source);
    }
    addLeaf(std::move(leaf), source);
}

bool MimeMessagePrivate::roomForLeaf()
{
    if (leaves.size() < std::size_t(limits::kMaxParts))
        return true;
    if (!truncated || !truncation.contains(QLatin1String("parts")))
        noteTruncation(
            QStringLiteral("the limit of %1 parts was reached; the parts after it were left out")
                .arg(limits::kMaxParts));
    return false;
}

/// A forwarded message the parser did not open because it is base64 or quoted-printable
/// encoded: its subject is read from the decoded bytes.
void MimeMessagePrivate::readEncodedEnclosedSubject(MimeLeaf &leaf, const Source &source) const
{
    const auto type = MediaType::parse(leaf.contentType);
    if (type && type->isEnclosedMessage() && source.encoding != transfer::Encoding::Identity) {
        const QByteArray enclosed = transfer::decode(
            m_data.sliced(source.begin, source.end - source.begin), source.encoding);
        if (auto subject = headers::findInBlock(enclosed, "Subject"))
            leaf.enclosedSubject = decodeHeaderValue(*subject);
    }
}

QByteArray MimeMessagePrivate::scannedValue(qsizetype offset) const
{
    if (offset < 0)
        return {};
    const auto value = headers::fieldValueAt(m_data, offset);
    return value ? headers::unfold(*value) : QByteArray();
}

qsizetype MimeMessagePrivate::bodyStart(GMimeObject *object, const BoundaryStack &bounds) const
{
    const gint64 first = firstHeaderOffset(object);
    if (first < 0 || first >= m_data.size())
        return m_data.size();
    // The header block ends at its empty line, or at a boundary (the part is then empty).
    qsizetype pos = qsizetype(first);
    while (pos < m_data.size()) {
        const qsizetype end = headers::lineEnd(m_data, pos);
        const QByteArrayView line = m_data.sliced(pos, end - pos);
        if (headers::isEmptyLine(line))
            return qMin(end + 1, m_data.size());
        if (bounds.classify(line) != BoundaryStack::Match::None)
            return pos;
        pos = end + 1;
    }
    return m_data.size();
}

qsizetype MimeMessagePrivate::contentEnd(qsizetype from, const BoundaryStack &bounds) const
{
    BoundaryStack::Match match;
    const qsizetype boundaryLine = bounds.findBoundaryLine(m_data, from, &match);
    if (match == BoundaryStack::Match::None)
        return m_data.size();
    // The line break before a boundary belongs to the boundary.
    qsizetype end = boundaryLine;
    if (end > from && m_data[end - 1] == '\n')
        --end;
    if (end > from && m_data[end - 1] == '\r')
        --end;
    return end;
}

MimeMessagePrivate::Source
MimeMessagePrivate::enclosedMessageRange(GMimeMessagePart *part, const BoundaryStack &bounds) const
{
    qsizetype begin = -1;
    if (firstHeaderOffset(GMIME_OBJECT(part)) >= 0) {
        begin = bodyStart(GMIME_OBJECT(part), bounds);
    } else if (GMimeMessage *enclosed = g_mime_message_part_get_message(part)) {
        // A part with no header of its own (inside multipart/digest): the enclosed
        // message starts with its first field.
        gint64 first = firstHeaderOffset(GMIME_OBJECT(enclosed));
        if (GMimeObject *body = g_mime_message_get_mime_part(enclosed)) {
            const gint64 bodyFirst = firstHeaderOffset(body);
            if (bodyFirst >= 0 && (first < 0 || bodyFirst < first))
                first = bodyFirst;
        }
        if (first >= 0)
            begin = qsizetype(first);
    }
    if (begin < 0 || begin > m_data.size())
        return {};
    return {begin, contentEnd(begin, bounds), transfer::Encoding::Identity};
}

std::optional<QByteArray> MimeMessagePrivate::rawHeader(const char *name) const
{
    if (m_structure.regular) {
        const QByteArrayView wanted(name);
        for (const MessageStructure::Field &field : m_structure.fields) {
            if (field.nameLength == wanted.size() &&
                qstrnicmp(m_data.data() + field.offset, field.nameLength, name, wanted.size()) == 0)
                return scannedValue(field.offset);
        }
        return std::nullopt;
    }
    if (!m_root)
        return std::nullopt;
    GMimeHeader *header = findHeader(m_root.get(), name, false);
    if (!header)
        return std::nullopt;
    // Read from the message itself where the field starts at the offset GMime reports:
    // GMime keeps values as C strings, which end at a NUL byte.
    const gint64 offset = g_mime_header_get_offset(header);
    const char *rawName = g_mime_header_get_raw_name(header);
    if (offset >= 0 && offset < m_data.size() && m_data.sliced(offset).startsWith(rawName)) {
        if (const auto value = headers::fieldValueAt(m_data, qsizetype(offset)))
            return headers::unfold(*value);
    }
    return headers::unfold(g_mime_header_get_raw_value(header));
}

QByteArray MimeMessagePrivate::content(std::size_t index, QString *problem) const
{
    if (index >= m_sources.size())
        return {};
    const Source &s = m_sources[index];
    const QByteArrayView raw = m_data.sliced(s.begin, s.end - s.begin);
    if (s.encoding == transfer::Encoding::Base64 && leaves[index].isText() &&
        transfer::plainlyNotBase64(raw)) {
        // Text mislabelled as base64: decoding would turn it into binary garbage.
        if (problem)
            *problem = QStringLiteral("a text part labelled base64 is not base64; its text "
                                      "was kept as written");
        return raw.toByteArray();
    }
    return transfer::decode(raw, s.encoding);
}

std::optional<QByteArrayView> MimeMessagePrivate::contentAsWritten(std::size_t index) const
{
    if (index >= m_sources.size() || m_sources[index].encoding != transfer::Encoding::Identity)
        return std::nullopt;
    const Source &s = m_sources[index];
    return m_data.sliced(s.begin, s.end - s.begin);
}

QByteArray MimeMessagePrivate::sharedContent(QByteArrayView asWritten) const
{
    for (const QByteArray *whole : {&m_bytes, &m_patched}) {
        const char *begin = whole->constData();
        if (asWritten.data() < begin || asWritten.data() + asWritten.size() > begin + whole->size())
            continue;
        QByteArray shared = *whole; // one more reference to the same buffer
        QByteArray::DataPointer &d = shared.data_ptr();
        // Bytes the caller lent (QByteArray::fromRawData) have no owner to keep alive.
        if (!d.isMutable())
            break;
        d.ptr = const_cast<char *>(asWritten.data());
        d.size = asWritten.size();
        return shared;
    }
    return asWritten.toByteArray();
}

bool MimeMessagePrivate::contentMayHoldUuencode(std::size_t index) const
{
    if (index >= m_sources.size())
        return false;
    const Source &s = m_sources[index];
    if (s.encoding != transfer::Encoding::Identity &&
        s.encoding != transfer::Encoding::QuotedPrintable)
        return true;
    // Quoted-printable leaves a "begin" line as it is: plain ASCII, too short to break.
    return uuencode::mayHoldBlock(m_data.sliced(s.begin, s.end - s.begin));
}

int MimeMessagePrivate::headerFieldCount() const
{
    if (m_structure.regular)
        return int(m_structure.fields.size());
    if (!m_root)
        return 0;
    GMimeHeaderList *list = g_mime_object_get_header_list(m_root.get());
    return list ? g_mime_header_list_get_count(list) : 0;
}

QByteArray MimeMessagePrivate::preamble() const
{
    if (m_structure.regular) {
        const MessageStructure::Part &root = m_structure.parts.front();
        if (root.kind != MessageStructure::Part::Kind::Multipart)
            return {};
        const QByteArrayView text = m_data.sliced(root.bodyBegin, root.contentEnd - root.bodyBegin);
        // As GMime keeps it: a C string, with its line ends made LF.
        const qsizetype nul = text.indexOf('\0');
        return (nul < 0 ? text : text.first(nul)).toByteArray().replace("\r\n", "\n");
    }
    if (!m_root || !GMIME_IS_MULTIPART(m_root.get()))
        return {};
    return QByteArray(g_mime_multipart_get_prologue(GMIME_MULTIPART(m_root.get())));
}

MimeMessage::MimeMessage(const QByteArray &bytes, Reading reading)
    : d(std::make_unique<MimeMessagePrivate>(bytes, reading))
{
}
MimeMessage::~MimeMessage() = default;
MimeMessage::MimeMessage(MimeMessage &&) noexcept = default;
MimeMessage &MimeMessage::operator=(MimeMessage &&) noexcept = default;

std::optional<QString> MimeMessage::header(const char *name) const
{
    const auto raw = d->rawHeader(name);
    if (!raw)
        return std::nullopt;
    static const char *const addressFields[] = {"From", "To", "CC", "BCC", "Reply-To", "Sender"};
    for (const char *field : addressFields) {
        if (g_ascii_strcasecmp(name, field) == 0)
            return rfc2047::decodeAddresses(*raw, d->textCharset);
    }
    return rfc2047::decode(*raw, d->textCharset);
}

std::optional<QByteArray> MimeMessage::rawHeader(const char *name) const
{
    return d->rawHeader(name);
}

const std::vector<MimeLeaf> &MimeMessage::leaves() const
{
    return d->leaves;
}

QByteArray MimeMessage::content(std::size_t index, QString *problem) const
{
    return d->content(index, problem);
}

std::optional<QByteArrayView> MimeMessage::contentAsWritten(std::size_t index) const
{
    return d->contentAsWritten(index);
}

QByteArray MimeMessage::sharedContent(QByteArrayView asWritten) const
{
    return d->sharedContent(asWritten);
}

bool MimeMessage::contentMayHoldUuencode(std::size_t index) const
{
    return d->contentMayHoldUuencode(index);
}

QByteArray MimeMessage::preamble() const
{
    return d->preamble();
}

int MimeMessage::headerFieldCount() const
{
    return d->headerFieldCount();
}

bool MimeMessage::readFromStructure() const
{
    return d->readFromStructure();
}

bool MimeMessage::wasTruncated() const
{
    return d->truncated;
}

QString MimeMessage::truncation() const
{
    return d->truncation;
}

void setFallbackCodePage(const QByteArray &codec)
{
    charset::setFallbackCodePage(codec);
}

QByteArray fallbackCodePage()
{
    return charset::fallbackCodePage();
}

QString decodeText(const QByteArray &bytes, const QByteArray &charsetName)
{
    return charset::toUnicode(bytes, charsetName);
}

QString decodeHeaderValue(const QByteArray &raw)
{
    return rfc2047::decode(headers::unfold(raw));
}

} // namespace mime
