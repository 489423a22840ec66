#pragma once

#include <QString>

#include <cstddef>
#include <vector>

namespace mime {
class MimeMessage;
struct MimeLeaf;
}

/// @short What a message says and what it carries: its plain and HTML body texts, and
/// the leaves that are neither (attachments, inline images, forwarded messages).
///
/// The memo and the preview both read a message through this one split, so what the
/// preview shows as the body is what a conversion stores as the body.
struct MessageContent {
    /// Inline text/plain leaves (and unreadable containers), joined in order.
    QString plain;
    /// Inline text/html leaves, decoded with their charsets and joined in order.
    QString html;
    /// Indexes into MimeMessage::leaves() of every leaf that is not body text, in order.
    std::vector<std::size_t> otherLeaves;
};

/// Splits a parsed message into body texts and other leaves. A text part with a file
/// name or an attachment disposition is an attachment, never body.
MessageContent readMessageContent(const mime::MimeMessage &message);

/// Whether a leaf is body text (inline plain or HTML text, or an unreadable container)
/// rather than something a memo stores as an attachment. The grid's attachment flag and
/// the preview's attachment list ask this too, so they show what a conversion stores.
bool isBodyLeaf(const mime::MimeLeaf &leaf);
