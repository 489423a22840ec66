#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

/// @short The page the viewer shows for one message, built from its bytes alone: the
/// body as HTML and the message's own parts that the page may load, held in memory.
///
/// The HTML body is preferred; a message with plain text only gets its text escaped in
/// a page of its own. Every `cid:` reference of the body points at `partUrlPrefix`
/// followed by the percent-encoded content id, so the browser asks the caller for the
/// part and never resolves a message's reference by itself.
class PreviewDocument {
public:
    struct Part {
        QByteArray mediaType; ///< lower-case "type/subtype", never empty
        QByteArray bytes;     ///< transfer-decoded content
    };

    PreviewDocument() = default;
    /// Parses `messageBytes` (any bytes: damaged mail gives what could be read).
    static PreviewDocument build(const QByteArray &messageBytes, const QString &partUrlPrefix);

    /// The page, UTF-8, with a charset declaration of its own.
    const QByteArray &html() const { return m_html; }
    /// The part with that content id (without angle brackets), or nothing.
    std::optional<Part> part(const QByteArray &contentId) const;
    qsizetype partCount() const { return m_parts.size(); }

    /// `cid:` references in attribute values and CSS `url()` of `html` rewritten to
    /// `partUrlPrefix` + the content id, percent-encoded. Text outside those places is
    /// left alone, so a body that mentions "cid:" keeps its words.
    static QString rewriteCidReferences(const QString &html, const QString &partUrlPrefix);
    /// Plain text as a readable page: escaped, lines kept, long lines wrapped.
    static QString plainTextPage(const QString &text);

private:
    QByteArray m_html;
    QHash<QByteArray, Part> m_parts;
};
