#include "convert/HtmlToText.h"

#include "convert/HtmlToText_p.h"

#include <QStringView>

#include <algorithm>
#include <vector>

using htmltext::Box;
using htmltext::boxOf;
using htmltext::isPreformatted;

namespace {

// ---------------------------------------------------------------------------------------
// Text layout

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

constexpr char16_t kNoBreakSpace = 0x00A0;

/// Characters that never reach the text: controls, soft hyphens, byte order marks.
bool isDropped(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n') || u == 0x7F || u == 0x00AD || u == 0xFEFF;
}

/// Lays out text with collapsed blanks and the breaks the elements ask for. Breaks, list
/// markers, cell separators and blanks are held back until text follows them, so empty
/// elements leave no trace and never more than one blank line stands between paragraphs.
class TextLayout {
public:
    void addText(QStringView text, bool preformatted);
    /// A line break as written (br): up to one blank line, any number in preformatted text.
    void lineBreak(bool preformatted);
    /// Text after this starts a new line (1) or a new paragraph (2).
    void blockBreak(int newlines) { m_pendingNewlines = std::max(m_pendingNewlines, newlines); }
    void cellBreak() { m_pendingCell = true; }
    void setMarker(const QString &marker) { m_marker = marker; }
    void clearMarker() { m_marker.clear(); }
    QString finish();

private:
    void flushNewlines();
    void beforeContent();
    void newline(bool asWritten);
    bool atLineStart() const { return m_out.isEmpty() || m_out.back() == u'\n'; }

    QString m_out;
    int m_pendingNewlines = 0;
    int m_trailingNewlines = 0;
    bool m_pendingSpace = false;
    bool m_pendingCell = false;
    QString m_marker;
};

void TextLayout::addText(QStringView text, bool preformatted)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (!preformatted && isHtmlSpace(c)) {
            m_pendingSpace = true;
            ++i;
        } else if (preformatted && c == u'\n') {
            flushNewlines();
            newline(true);
            ++i;
        } else if (isDropped(c)) {
            ++i;
        } else if (c == kNoBreakSpace) {
            // Shown as a blank, but never collapsed with its neighbours.
            beforeContent();
            m_out += u' ';
            ++i;
        } else {
            qsizetype end = i + 1;
            while (end < text.size() && !isDropped(text[end]) && text[end] != kNoBreakSpace &&
                   !(preformatted ? text[end] == u'\n' : isHtmlSpace(text[end])))
                ++end;
            beforeContent();
            m_out += text.mid(i, end - i);
            i = end;
        }
    }
}

void TextLayout::lineBreak(bool preformatted)
{
    flushNewlines();
    m_pendingSpace = false;
    m_pendingCell = false;
    if (!m_out.isEmpty())
        newline(preformatted);
}

void TextLayout::flushNewlines()
{
    if (m_pendingNewlines == 0)
        return;
    if (!m_out.isEmpty()) {
        while (m_trailingNewlines < m_pendingNewlines)
            newline(false);
    }
    m_pendingNewlines = 0;
    m_pendingSpace = false;
    m_pendingCell = false;
}

void TextLayout::beforeContent()
{
    flushNewlines();
    if (!m_marker.isEmpty()) {
        if (!atLineStart())
            newline(false);
        m_out += m_marker;
        m_marker.clear();
        m_pendingCell = false;
        m_pendingSpace = false;
    }
    if (m_pendingCell) {
        if (!atLineStart())
            m_out += u'\t';
        m_pendingCell = false;
        m_pendingSpace = false;
    }
    if (m_pendingSpace) {
        if (!atLineStart() && m_out.back() != u' ' && m_out.back() != u'\t')
            m_out += u' ';
        m_pendingSpace = false;
    }
    m_trailingNewlines = 0;
}

/// Ends the line. Flowing text loses its trailing blanks and gets one blank line at most;
/// preformatted text keeps both as written.
void TextLayout::newline(bool asWritten)
{
    if (!asWritten) {
        qsizetype end = m_out.size();
        while (end > 0 && (m_out[end - 1] == u' ' || m_out[end - 1] == u'\t'))
            --end;
        if (end < m_out.size()) {
            // A line of blanks only (a paragraph holding &nbsp;) is an empty line.
            m_out.truncate(end);
            m_trailingNewlines = 0;
            while (m_trailingNewlines < end && m_out[end - 1 - m_trailingNewlines] == u'\n')
                ++m_trailingNewlines;
        }
        if (m_trailingNewlines >= 2)
            return;
    }
    m_out += u'\n';
    ++m_trailingNewlines;
}

QString TextLayout::finish()
{
    qsizetype end = m_out.size();
    while (end > 0 && m_out[end - 1].isSpace())
        --end;
    qsizetype start = 0;
    while (start < end && m_out[start] == u'\n')
        ++start;
    return m_out.mid(start, end - start);
}

// ---------------------------------------------------------------------------------------
// The walk over the tree

QString attribute(const GumboElement &element, const char *name)
{
    const GumboAttribute *a = gumbo_get_attribute(&element.attributes, name);
    return a ? QString::fromUtf8(a->value) : QString();
}

/// An inline style that hides the element ("display:none"), as mail uses for preheaders.
bool styleHides(const char *css)
{
    QByteArray compact;
    for (const char *c = css; *c; ++c) {
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r' && *c != '\f')
            compact += (*c >= 'A' && *c <= 'Z') ? char(*c - 'A' + 'a') : *c;
    }
    static const QByteArray kDisplayNone("display:none");
    for (qsizetype at = compact.indexOf(kDisplayNone); at >= 0;
         at = compact.indexOf(kDisplayNone, at + 1)) {
        const qsizetype after = at + kDisplayNone.size();
        if ((at == 0 || compact[at - 1] == ';') &&
            (after == compact.size() || compact[after] == ';' || compact[after] == '!'))
            return true;
    }
    return false;
}

bool isHidden(const GumboElement &element)
{
    if (gumbo_get_attribute(&element.attributes, "hidden"))
        return true;
    const GumboAttribute *style = gumbo_get_attribute(&element.attributes, "style");
    return style && styleHides(style->value);
}

/// "http://example.com/" and "example.com" name the same place for a reader.
QStringView withoutWebScheme(QStringView s)
{
    for (QStringView scheme : {u"http://", u"https://"}) {
        if (s.startsWith(scheme, Qt::CaseInsensitive)) {
            s = s.mid(scheme.size());
            break;
        }
    }
    while (s.endsWith(u'/'))
        s.chop(1);
    return s;
}

/// The address to show after a link's text; empty when the text already says it, or when
/// the target is nothing a reader could follow (an anchor in the page, a script, inline data).
QString addressToShow(const QString &href, const QString &linkText)
{
    QString address = href.trimmed();
    address.remove(u'\n').remove(u'\r').remove(u'\t');
    if (address.isEmpty() || address.startsWith(u'#') ||
        address.startsWith(u"javascript:", Qt::CaseInsensitive) ||
        address.startsWith(u"data:", Qt::CaseInsensitive))
        return {};
    const QString text = linkText.simplified();
    if (address.startsWith(u"mailto:", Qt::CaseInsensitive)) {
        QStringView mailbox = QStringView(address).mid(7);
        mailbox = mailbox.left(mailbox.indexOf(u'?'));
        if (text.compare(mailbox, Qt::CaseInsensitive) == 0 ||
            text.compare(address, Qt::CaseInsensitive) == 0)
            return {};
        return address;
    }
    if (withoutWebScheme(text).compare(withoutWebScheme(address), Qt::CaseInsensitive) == 0)
        return {};
    return address;
}

// Lists nested deeper than this are indented no further: the text would drift off the page,
// and hostile nesting would make every item cost a kilobyte of blanks.
constexpr qsizetype kMaxListIndentLevels = 8;

const GumboVector &childrenOf(const GumboNode &node)
{
    return node.type == GUMBO_NODE_DOCUMENT ? node.v.document.children : node.v.element.children;
}

/// Turns the tree into text, depth first, with a stack of its own: the depth of the tree is
/// the input's to choose.
class TextWalker {
public:
    QString run(const GumboNode &document);

private:
    /// Starts an element; false when its content is not shown.
    bool open(const GumboElement &element);
    void close(const GumboElement &element);
    void text(const char *utf8);
    QString nextListMarker(const GumboElement &item);

    struct List {
        bool ordered;
        int next;
    };
    struct Link {
        QString href;
        QString text;
    };

    TextLayout m_layout;
    int m_preformatted = 0;
    std::vector<List> m_lists;
    std::vector<Link> m_links;
};

QString TextWalker::run(const GumboNode &document)
{
    struct Frame {
        const GumboNode *node;
        unsigned nextChild;
    };
    std::vector<Frame> stack{{&document, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const GumboVector &children = childrenOf(*top.node);
        if (top.nextChild == children.length) {
            if (top.node->type == GUMBO_NODE_ELEMENT)
                close(top.node->v.element);
            stack.pop_back();
            continue;
        }
        const auto *child = static_cast<const GumboNode *>(children.data[top.nextChild++]);
        switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA:
            text(child->v.text.text);
            break;
        case GUMBO_NODE_ELEMENT:
            if (open(child->v.element))
                stack.push_back({child, 0});
            break;
        default: // comments; template contents are never shown
            break;
        }
    }
    return m_layout.finish();
}

bool TextWalker::open(const GumboElement &element)
{
    const Box box = boxOf(element.tag);
    if (box == Box::Hidden || isHidden(element))
        return false;
    switch (element.tag) {
    case GUMBO_TAG_BR:
        m_layout.lineBreak(m_preformatted > 0);
        return false;
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE: {
        const QString alt = attribute(element, "alt").trimmed();
        if (!alt.isEmpty()) {
            m_layout.addText(alt, false);
            if (!m_links.empty())
                m_links.back().text += alt;
        }
        return false;
    }
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
        m_layout.cellBreak();
        return true;
    case GUMBO_TAG_LI:
        m_layout.blockBreak(1);
        m_layout.setMarker(nextListMarker(element));
        return true;
    case GUMBO_TAG_A:
        m_links.push_back({attribute(element, "href"), {}});
        return true;
    default:
        break;
    }
    if (box == Box::List) {
        m_layout.blockBreak(m_lists.empty() ? 2 : 1);
        bool numbered = false;
        const int start = attribute(element, "start").toInt(&numbered);
        m_lists.push_back({element.tag == GUMBO_TAG_OL, numbered ? start : 1});
    } else if (box == Box::Paragraph) {
        m_layout.blockBreak(2);
    } else if (box == Box::Line) {
        m_layout.blockBreak(1);
    }
    if (isPreformatted(element.tag))
        ++m_preformatted;
    return true;
}

void TextWalker::close(const GumboElement &element)
{
    const Box box = boxOf(element.tag);
    if (element.tag == GUMBO_TAG_LI) {
        m_layout.clearMarker();
    } else if (element.tag == GUMBO_TAG_A) {
        const Link link = m_links.back();
        m_links.pop_back();
        const QString address = addressToShow(link.href, link.text);
        if (!address.isEmpty())
            m_layout.addText(QStringLiteral(" <%1>").arg(address), false);
    }
    if (box == Box::List) {
        m_lists.pop_back();
        m_layout.blockBreak(m_lists.empty() ? 2 : 1);
    } else if (box == Box::Paragraph) {
        m_layout.blockBreak(2);
    } else if (box == Box::Line) {
        m_layout.blockBreak(1);
    }
    if (isPreformatted(element.tag))
        --m_preformatted;
}

void TextWalker::text(const char *utf8)
{
    const QString text = QString::fromUtf8(utf8);
    m_layout.addText(text, m_preformatted > 0);
    if (!m_links.empty())
        m_links.back().text += text;
}

/// "- " in a bulleted list (or an item outside any list), "3. " in a numbered one; nested
/// lists are indented by two blanks a level, up to kMaxListIndentLevels levels.
QString TextWalker::nextListMarker(const GumboElement &item)
{
    if (m_lists.empty())
        return QStringLiteral("- ");
    List &list = m_lists.back();
    const qsizetype levels = std::min(qsizetype(m_lists.size()) - 1, kMaxListIndentLevels);
    const QString indent(2 * levels, u' ');
    if (!list.ordered)
        return indent + QStringLiteral("- ");
    bool valued = false;
    const int value = attribute(item, "value").toInt(&valued);
    if (valued)
        list.next = value;
    return indent + QString::number(list.next++) + QStringLiteral(". ");
}

/// The part of the HTML that is converted: all of it when it is short enough, else up to
/// the last tag that starts within the limit, so no tag is cut in half; HTML with no tag
/// near the limit is cut between two characters.
QByteArray convertedPart(const QByteArray &html, bool *shortened)
{
    *shortened = html.size() > kMaxHtmlToTextBytes;
    if (!*shortened)
        return html;
    constexpr qsizetype kTagSearchBytes = 64 * 1024;
    qsizetype end = html.lastIndexOf('<', kMaxHtmlToTextBytes);
    if (end < kMaxHtmlToTextBytes - kTagSearchBytes) {
        end = kMaxHtmlToTextBytes;
        while (end > 0 && (static_cast<unsigned char>(html.at(end)) & 0xC0) == 0x80)
            --end; // a continuation byte: the character starts before it
    }
    return html.left(end);
}

} // namespace

QString htmlToText(const QByteArray &utf8Html, bool *shortened)
{
    bool cut = false;
    const htmltext::ParsedHtml html(
        htmltext::rewriteTags(htmltext::withoutControlBytes(convertedPart(utf8Html, &cut))));
    if (shortened)
        *shortened = cut;
    TextWalker walker;
    return walker.run(*html.document());
}
