#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace mime {
class MimeMessage;
struct MimeLeaf;
} // namespace mime

/// @short What a message says and what it carries: its inline body parts in order, and
/// the leaves that are not body (attachments, inline images, forwarded messages).
///
/// The memo and the preview both read a message through this one split, so what the
/// preview shows as the body is what a conversion stores as the body.
struct MessageContent {
    /// One inline body part, decoded with its charset.
    struct BodyPart {
        enum class Kind { Plain, Html };
        Kind kind = Kind::Plain;
        QString text;
        /// Inside a multipart/alternative: which one and which of its alternatives; -1
        /// outside. One alternative of each is used, the one the body's form calls for.
        int alternativeGroup = -1;
        int alternativeBranch = -1;
        /// Sent as format=flowed and joined into paragraphs: its lines are as long as
        /// the paragraphs, for the reader to wrap.
        bool reflowed = false;
        /// A plain text too long to hold twice in memory: held only as UTF-8, the form
        /// the store takes, and `text` stays empty.
        QByteArray utf8;

        /// The text, whichever form holds it.
        QString wholeText() const { return utf8.isNull() ? text : QString::fromUtf8(utf8); }
        bool isBlank() const;
    };

    /// A file carried inside a part rather than as a part of its own: one that a TNEF
    /// file (winmail.dat) wraps, or a uuencoded block of a text body.
    struct CarriedFile {
        std::size_t leaf = 0; ///< index into MimeMessage::leaves() of the part it came in
        QString name;         ///< as the carrier names it; may be empty
        QByteArray content;
    };

    /// Every inline body part in message order, all alternatives included.
    std::vector<BodyPart> parts;
    /// Indexes into MimeMessage::leaves() of every leaf that is not body text, in order.
    std::vector<std::size_t> otherLeaves;
    /// Files carried inside parts, in message order.
    std::vector<CarriedFile> carriedFiles;
    /// What could not be kept as it stood (a part that would not decode), for the log.
    QStringList problems;

    /// The parts a body of that form is made of: outside alternatives every part; of each
    /// multipart/alternative one alternative. For text, the first whose plain text is not
    /// blank, else the last with HTML; for HTML, the last with HTML that is not blank,
    /// else the first with plain text.
    std::vector<const BodyPart *> chosenParts(BodyPart::Kind preferred) const;

    /// The Body of a text memo: every chosen part in order, HTML parts as their text.
    /// An HTML part too long to be converted whole gives the text of its first part only,
    /// and is listed in `*shortened` (when given) so that its whole HTML can be kept.
    QString textBody(std::vector<const BodyPart *> *shortened = nullptr) const;
    /// The Body of an HTML memo, when the chosen parts hold any HTML: the HTML parts as
    /// they are (their charset declarations saying UTF-8), plain parts escaped in <pre>.
    /// Empty when there is no HTML; the body is then plainBody().
    QString htmlBody() const;
    /// The chosen parts' plain text alone, joined (the HTML-form body of a message that
    /// has no HTML).
    QString plainBody() const;
    /// textBody() and plainBody() as UTF-8, made without a UTF-16 copy of a long text.
    QByteArray textBodyUtf8(std::vector<const BodyPart *> *shortened = nullptr) const;
    QByteArray plainBodyUtf8() const;
};

/// Decoded plain text from this many bytes on is held only as UTF-8.
constexpr qsizetype kLargeTextBytes = 16 * 1024 * 1024;

/// Splits a parsed message into body parts and other leaves. A text part with a file
/// name or an attachment disposition is an attachment, never only body; when a message
/// has no other body, a named inline text part also stands as the body, and so does a
/// preamble that says more than the usual line.
MessageContent readMessageContent(const mime::MimeMessage &message);

/// Whether a leaf is body text (inline plain or HTML text, or an unreadable container)
/// rather than something a memo stores as an attachment. The grid's attachment flag and
/// the preview's attachment list ask this too, so they show what a conversion stores.
bool isBodyLeaf(const mime::MimeLeaf &leaf);

/// Whether a memo of the message holds any attachment: a part that is no body, or a
/// uuencoded file in its text. Cheap for a message without either.
bool carriesAttachment(const mime::MimeMessage &message);
