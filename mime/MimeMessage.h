#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace mime {

/// @short One leaf of a parsed message: a part that is not a multipart container.
///
/// Everything is already decoded: the media type in lower case, parameters with
/// RFC 2231 and RFC 2047 applied, the content with its transfer encoding removed.
/// A leaf stays valid as long as the MimeMessage that produced it.
struct MimeLeaf {
    /// Lower-case "type/subtype" from Content-Type (any spelling of the field name),
    /// parameters stripped. Empty when the part has no usable Content-Type.
    QByteArray contentType;
    /// Lower-case main type ("text", "image", "message", ...); "text" when the part
    /// has no Content-Type, as RFC 2045 says.
    QByteArray mainType;
    /// Lower-case charset parameter, empty when not declared.
    QByteArray charset;
    /// Plain text sent as format=flowed, and whether its soft breaks carry a blank of
    /// their own that goes when they are joined (DelSp=yes).
    bool flowed = false;
    bool delSp = false;
    /// Lower-case disposition value ("attachment", "inline"), empty when absent.
    QByteArray disposition;
    /// Decoded Content-Type "name" parameter, empty when absent.
    QString nameParam;
    /// Decoded Content-Disposition "filename" parameter, empty when absent.
    QString filenameParam;
    /// Content-ID without angle brackets, empty when absent.
    QByteArray contentId;
    /// Size in bytes of the encoded content as it stands in the message.
    qsizetype encodedSize = 0;
    /// For message/rfc822 (and message/global) leaves: the decoded Subject of the
    /// enclosed message; empty otherwise or when it has none.
    QString enclosedSubject;
    /// True when the part sits directly or indirectly inside a multipart/alternative.
    bool inAlternative = false;
    /// Inside a multipart/alternative: which one (numbered in message order, the
    /// outermost when they nest) and which of its alternatives holds the leaf. -1 outside.
    int alternativeGroup = -1;
    int alternativeBranch = -1;

    bool isText() const { return mainType == "text"; }
    /// Named by a Content-Type "name" or a Content-Disposition "filename".
    bool hasFileName() const { return !nameParam.isEmpty() || !filenameParam.isEmpty(); }
    /// The attachment's name: the disposition's "filename" first (the name the sender's
    /// file had, and what mail readers show), else the type's "name".
    QString fileName() const { return filenameParam.isEmpty() ? nameParam : filenameParam; }
};

class MimeMessagePrivate;

/// @short A parsed RFC 5322 / MIME message. Parsing never fails: damaged input yields
/// whatever could be read (possibly no headers and one empty text leaf).
class MimeMessage {
public:
    /// How a message is read: a regular one from a scan of its structure, anything else
    /// with GMime's parser; or everything with the parser, to compare the two readings.
    enum class Reading { Any, ParserOnly };

    /// Parses a whole message held in memory. The bytes are not copied for the
    /// lifetime of the parse; the caller keeps `bytes` alive while the message lives.
    explicit MimeMessage(const QByteArray &bytes, Reading reading = Reading::Any);
    ~MimeMessage();
    MimeMessage(const MimeMessage &) = delete;
    MimeMessage &operator=(const MimeMessage &) = delete;
    MimeMessage(MimeMessage &&) noexcept;
    MimeMessage &operator=(MimeMessage &&) noexcept;

    /// First top-level header field of that name (case-insensitive), unfolded,
    /// RFC 2047 words decoded with their own charsets, raw 8-bit text read as UTF-8
    /// when valid, else in the charset the message's own text declares, else with the
    /// fallback code page. In address fields a decoded display name that holds a comma
    /// or another special is quoted, so the value still reads as the same addresses.
    /// nullopt when absent.
    std::optional<QString> header(const char *name) const;

    /// The raw bytes of the first top-level field of that name, unfolded, not decoded.
    std::optional<QByteArray> rawHeader(const char *name) const;

    /// Number of top-level header fields; 0 for an empty file or bytes that are no
    /// message at all.
    int headerFieldCount() const;

    /// Leaf parts, depth first, in message order. A message that is not multipart is
    /// its own single leaf. message/* parts are leaves (not opened).
    const std::vector<MimeLeaf> &leaves() const;

    /// Transfer-decoded content of leaf `index` (into leaves()). Decoded on demand, so
    /// reading the summary of a message never decodes its attachments. A message/*
    /// leaf yields the enclosed message's bytes as they stand.
    /// A text part labelled base64 whose content plainly is not base64 comes back as
    /// written, and `problem` (when given) says so; it is left untouched otherwise.
    QByteArray content(std::size_t index, QString *problem = nullptr) const;

    /// The content of leaf `index` as it stands in the message, when it needs no transfer
    /// decoding (7bit, 8bit, binary): a view that lives as long as this message. nullopt
    /// for encoded content, whose bytes only content() gives.
    std::optional<QByteArrayView> contentAsWritten(std::size_t index) const;
    /// The bytes of a view contentAsWritten() gave, as an array that shares this
    /// message's buffer instead of copying it, and keeps it alive: a long text then is
    /// held once. Like any part of a larger array it is not followed by a '\0'.
    QByteArray sharedContent(QByteArrayView asWritten) const;

    /// Whether the decoded content of leaf `index` may hold a uuencoded block (see
    /// UuencodedBlocks.h): false only when the bytes as written show it does not, which
    /// they do unless the content is base64 or uuencoded. Decodes nothing.
    bool contentMayHoldUuencode(std::size_t index) const;

    /// Text before the first boundary of a multipart message, as written; empty otherwise.
    QByteArray preamble() const;

    /// True when the message was read from the scan of its structure, not by the parser.
    bool readFromStructure() const;

    /// True when a nesting, header-count or similar limit cut the parse short.
    bool wasTruncated() const;
    /// Which limit cut the parse short and what was left out; empty when none did.
    QString truncation() const;

private:
    std::unique_ptr<MimeMessagePrivate> d;
};

/// The code page used for undeclared 8-bit text that is not valid UTF-8.
/// Default "windows-1252". Process-wide, set once at start-up from the settings.
void setFallbackCodePage(const QByteArray &codec);
QByteArray fallbackCodePage();

/// Bytes to text: with a known declared charset, that charset; otherwise UTF-8 when
/// the bytes are valid UTF-8, else the fallback code page.
QString decodeText(const QByteArray &bytes, const QByteArray &charset = {});

/// Decodes RFC 2047 encoded words in a header or parameter value (see Rfc2047.h).
QString decodeHeaderValue(const QByteArray &raw);

} // namespace mime
