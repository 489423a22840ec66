#pragma once

// The pieces of the HTML-to-text conversion, each with its own concern: how an element
// lays out as text, the rewriting of tags before the parser sees them, and the parsed
// document. Private to convert/.

#include <gumbo.h>

#include <QByteArray>

#include <memory>

namespace htmltext {

enum class Box {
    Inline,    ///< flows with the text around it
    Line,      ///< starts and ends a line
    Paragraph, ///< starts and ends a paragraph (one blank line)
    List,      ///< ul, ol: a paragraph at the outer level, a line when nested
    Hidden,    ///< never shown: head, scripts, styles, frames' fallback
};

/// How an element lays out as text.
Box boxOf(GumboTag tag);
/// Elements whose text keeps its blanks and line breaks.
bool isPreformatted(GumboTag tag);

/// The bytes without C0 controls (other than blanks) and DEL: they mean nothing in a text,
/// and the parser would turn each into a U+FFFD.
QByteArray withoutControlBytes(const QByteArray &html);

/// The markup with the tags renamed that would make the parser's work explode or abort
/// (see HtmlTagRewrite.cpp); everything shown stays.
QByteArray rewriteTags(const QByteArray &html);

class GumboArena;

/// An HTML document parsed by gumbo; the tree lives as long as this object.
class ParsedHtml {
public:
    explicit ParsedHtml(const QByteArray &html);
    ~ParsedHtml();
    ParsedHtml(const ParsedHtml &) = delete;
    ParsedHtml &operator=(const ParsedHtml &) = delete;

    const GumboNode *document() const { return m_output->document; }

private:
    const QByteArray m_html;             // the tree points into it
    std::unique_ptr<GumboArena> m_arena; // declared before the output, which lives in it
    GumboOutput *m_output = nullptr;
};

} // namespace htmltext
