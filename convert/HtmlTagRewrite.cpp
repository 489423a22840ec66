// The rewriting of tags before the HTML parser sees them, against hostile markup.

#include "convert/HtmlToText.h"
#include "convert/HtmlToText_p.h"

#include <QByteArrayView>
#include <QHash>

#include <algorithm>
#include <array>
#include <vector>

namespace htmltext {

namespace {

// ---------------------------------------------------------------------------------------
// Tag rewriting before parsing

/// What the rewriting does with a tag.
enum class TagRole {
    Kept,      ///< void, raw text (script, style ...), or closed implicitly by the next one
               ///< of its kind (p, li, td ...): never nests deeper on its own
    Container, ///< may nest without bound; counts towards the nesting depth
    AsSpan,    ///< b, i, font ..., svg, math: parsed as a plain span (see rewriteTags)
};

TagRole roleOf(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_B:
    case GUMBO_TAG_BIG:
    case GUMBO_TAG_CODE:
    case GUMBO_TAG_EM:
    case GUMBO_TAG_FONT:
    case GUMBO_TAG_I:
    case GUMBO_TAG_NOBR:
    case GUMBO_TAG_S:
    case GUMBO_TAG_SMALL:
    case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG:
    case GUMBO_TAG_TT:
    case GUMBO_TAG_U:
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG:
        return TagRole::AsSpan;
    // Void elements.
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_BASEFONT:
    case GUMBO_TAG_BGSOUND:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_ISINDEX:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_META:
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_WBR:
    // Raw text: renaming them would turn a script's text into visible markup.
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_TITLE:
    case GUMBO_TAG_XMP:
    // Closed by the next one of their kind, or unique in the document; unclosed ones are
    // common and must not count as nesting.
    case GUMBO_TAG_A:
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_P:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    // A scope of its own, where the parser's searches stop; its content is never shown.
    case GUMBO_TAG_TEMPLATE:
        return TagRole::Kept;
    default:
        return TagRole::Container;
    }
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

/// Where the tokenizer ends a tag name.
bool endsTagName(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>';
}

constexpr qsizetype kLongestKnownTagName = 16;
// Unknown names are told apart by this many characters.
constexpr qsizetype kUnknownTagNameKey = 64;

/// The tag a name stands for, in any letter case.
GumboTag tagNamed(QByteArrayView name)
{
    if (name.size() > kLongestKnownTagName)
        return GUMBO_TAG_UNKNOWN;
    char lower[kLongestKnownTagName];
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char c = name[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    return gumbo_tagn_enum(lower, unsigned(name.size()));
}

/// Elements whose end tags the parser honours only while no scope boundary (a table, an
/// object ...) stands between: div, ul, blockquote and the like. Any other end tag stops at
/// them.
bool isSpecial(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BUTTON:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FRAMESET:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SELECT:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
        return true;
    default:
        return false;
    }
}

/// Where the parser's search for an element "in scope" stops.
bool isScopeBoundary(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_TABLE:
        return true;
    default:
        return false;
    }
}

/// Start tags before which the parser closes an open p ("<p>a<div>" ends the paragraph).
bool closesParagraph(GumboTag tag)
{
    switch (tag) {
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
        return true;
    default:
        return false;
    }
}

/// Follows the elements open at each point of the markup, by the parser's rules for the
/// cases that matter: an end tag closes the nearest open element of its name unless a
/// special element (for div, ul ...: a scope boundary) stands between, as in misnested
/// "<span><div></span></div>"; p, li, dd, dt and button close the previous one of their
/// kind, and blocks close an open p. So stray and misnested tags, common in broken mail,
/// do not hide how deep the parser's tree really is. Only containers count towards the
/// depth; p, li, dd, dt, button and form are followed because end tags stop at them.
class NestingCounter {
public:
    /// True when this start tag opens a container deeper than kMaxHtmlNestingDepth.
    bool open(GumboTag tag, QByteArrayView name, TagRole role)
    {
        const bool followed = role != TagRole::Kept || isFollowedKept(tag);
        if (tag == GUMBO_TAG_FORM && isOpen(GUMBO_TAG_FORM))
            return false; // the parser ignores a form inside a form
        const bool container = role != TagRole::Kept;
        const bool beyond = container && m_depth >= kMaxHtmlNestingDepth;
        // Renamed, the tag is a br or wbr, which closes nothing.
        if (!beyond) {
            if (tag == GUMBO_TAG_LI)
                closeListItem(GUMBO_TAG_LI, GUMBO_TAG_LI);
            else if (tag == GUMBO_TAG_DD || tag == GUMBO_TAG_DT)
                closeListItem(GUMBO_TAG_DD, GUMBO_TAG_DT);
            else if (tag == GUMBO_TAG_BUTTON)
                closeInScope(GUMBO_TAG_BUTTON);
            if (closesParagraph(tag))
                closeInScope(GUMBO_TAG_P, {}, GUMBO_TAG_BUTTON);
        }
        if (!followed)
            return false;
        remember({tag, unknownKey(tag, name), container, beyond});
        return beyond;
    }

    /// True when this end tag closes a container opened deeper than kMaxHtmlNestingDepth.
    bool close(GumboTag tag, QByteArrayView name, TagRole role)
    {
        if (role == TagRole::Kept && !isFollowedKept(tag))
            return false;
        const QByteArray key = unknownKey(tag, name);
        if (!isSpecial(tag))
            return closeAt(find(tag, key, [](GumboTag t) { return isSpecial(t); }));
        if (tag == GUMBO_TAG_FORM) {
            // "</form>" takes the form out of the stack, and only the form.
            const qsizetype form = find(tag, key, isScopeBoundary);
            if (form != kNotFound) {
                forget(m_open[form]);
                m_open.erase(m_open.begin() + form);
            }
            return false;
        }
        if (tag == GUMBO_TAG_P)
            return closeInScope(tag, key, GUMBO_TAG_BUTTON);
        if (tag == GUMBO_TAG_LI)
            return closeInScope(tag, key, GUMBO_TAG_OL, GUMBO_TAG_UL);
        return closeInScope(tag, key);
    }

private:
    static constexpr qsizetype kNotFound = -1;
    // Giving up on a long search only leaves elements counted as open, never the reverse.
    static constexpr qsizetype kLongestSearch = 2 * kMaxHtmlNestingDepth;

    struct Open {
        GumboTag tag;
        QByteArray unknownName; ///< for GUMBO_TAG_UNKNOWN only
        bool container;
        bool beyondLimit;
    };

    static bool isFollowedKept(GumboTag tag)
    {
        return tag == GUMBO_TAG_P || tag == GUMBO_TAG_LI || tag == GUMBO_TAG_DD ||
               tag == GUMBO_TAG_DT || tag == GUMBO_TAG_BUTTON || tag == GUMBO_TAG_FORM;
    }

    static QByteArray unknownKey(GumboTag tag, QByteArrayView name)
    {
        if (tag != GUMBO_TAG_UNKNOWN)
            return {};
        return name.first(std::min(name.size(), kUnknownTagNameKey)).toByteArray().toLower();
    }

    /// Index of the nearest open element with this tag, searching down until `stops`.
    template <typename Stop> qsizetype find(GumboTag tag, const QByteArray &key, Stop stops) const
    {
        // Stray end tags are common; they cost no search.
        if (openCount(tag, key) == 0)
            return kNotFound;
        const qsizetype lowest = std::max<qsizetype>(0, qsizetype(m_open.size()) - kLongestSearch);
        for (qsizetype i = qsizetype(m_open.size()) - 1; i >= lowest; --i) {
            if (m_open[i].tag == tag && m_open[i].unknownName == key)
                return i;
            if (stops(m_open[i].tag))
                return kNotFound;
        }
        return kNotFound;
    }

    bool isOpen(GumboTag tag) const
    {
        return find(tag, {}, [](GumboTag) { return false; }) != kNotFound;
    }

    /// Closes the element at `index` and everything opened after it.
    bool closeAt(qsizetype index)
    {
        if (index == kNotFound)
            return false;
        for (auto it = m_open.begin() + index; it != m_open.end(); ++it)
            forget(*it);
        const bool beyond = m_open[index].beyondLimit;
        m_open.resize(index);
        return beyond;
    }

    void remember(Open element)
    {
        ++openCount(element.tag, element.unknownName);
        if (element.container)
            ++m_depth;
        m_open.push_back(std::move(element));
    }

    void forget(const Open &element)
    {
        --openCount(element.tag, element.unknownName);
        if (element.container)
            --m_depth;
    }

    int &openCount(GumboTag tag, const QByteArray &unknownName)
    {
        return tag == GUMBO_TAG_UNKNOWN ? m_openUnknown[unknownName] : m_openKnown[tag];
    }
    int openCount(GumboTag tag, const QByteArray &unknownName) const
    {
        return tag == GUMBO_TAG_UNKNOWN ? m_openUnknown.value(unknownName) : m_openKnown[tag];
    }

    /// Closes the nearest open element with this tag unless a scope boundary (or one of the
    /// extra ones: button for p, ol and ul for li) stands between.
    bool closeInScope(GumboTag tag, const QByteArray &key = {}, GumboTag extra1 = GUMBO_TAG_LAST,
                      GumboTag extra2 = GUMBO_TAG_LAST)
    {
        return closeAt(find(tag, key, [extra1, extra2](GumboTag t) {
            return isScopeBoundary(t) || t == extra1 || t == extra2;
        }));
    }

    /// A new li closes the open li (dd or dt: the open dd or dt) unless a special element
    /// other than address, div or p stands between.
    void closeListItem(GumboTag a, GumboTag b)
    {
        const qsizetype lowest = std::max<qsizetype>(0, qsizetype(m_open.size()) - kLongestSearch);
        for (qsizetype i = qsizetype(m_open.size()) - 1; i >= lowest; --i) {
            const GumboTag t = m_open[i].tag;
            if (t == a || t == b) {
                closeAt(i);
                return;
            }
            if (isSpecial(t) && t != GUMBO_TAG_ADDRESS && t != GUMBO_TAG_DIV && t != GUMBO_TAG_P)
                return;
        }
    }

    std::vector<Open> m_open;
    // How many entries of m_open have each name.
    std::array<int, GUMBO_TAG_LAST> m_openKnown{};
    QHash<QByteArray, int> m_openUnknown;
    int m_depth = 0; ///< containers in m_open
};

} // namespace

/// The bytes without C0 controls (other than blanks) and DEL: they mean nothing in a text,
/// and the parser would turn each into a U+FFFD. Bytes of multi-byte UTF-8 sequences are all
/// above 0x7F, so none is cut.
QByteArray withoutControlBytes(const QByteArray &html)
{
    auto isControl = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f') || u == 0x7F;
    };
    if (std::none_of(html.begin(), html.end(), isControl))
        return html;
    QByteArray out = html;
    out.erase(std::remove_if(out.begin(), out.end(), isControl), out.end());
    return out;
}

/// Rewrites the markup before the parser sees it, against three faults of hostile HTML:
/// - Formatting elements (b, i, font ...) are reopened by the parser in every new block
///   while they stay unclosed, so a few hundred of them before thousands of paragraphs make
///   gigabytes of tree from kilobytes of text. As plain spans they are never reopened, and
///   plain text shows no formatting anyway.
/// - gumbo 0.10.1 fails assertions, and so aborts the process, on some svg and math
///   content (CDATA text or an annotation-xml among select and table elements). As spans,
///   svg and math keep their text and are parsed as plain HTML.
/// - A container opened deeper than kMaxHtmlNestingDepth becomes "br" (block) or "wbr"
///   (inline), and so does its end tag: void elements that keep the line breaks and the
///   text but nest no further.
/// The scan looks only at tag names, not at comments or script text: a name renamed there
/// changes nothing that is shown, and the parser is never given a formatting, svg or math
/// tag this way.
QByteArray rewriteTags(const QByteArray &html)
{
    const char *const data = html.constData();
    const qsizetype size = html.size();
    QByteArray out;
    qsizetype copied = 0;
    NestingCounter nesting;
    auto replace = [&](qsizetype from, qsizetype to, const char *text) {
        if (out.isEmpty())
            out.reserve(size + size / 8);
        out.append(data + copied, from - copied);
        out.append(text);
        copied = to;
    };
    for (qsizetype lt = html.indexOf('<'); lt >= 0; lt = html.indexOf('<', lt + 1)) {
        qsizetype i = lt + 1;
        const bool endTag = i < size && data[i] == '/';
        if (endTag)
            ++i;
        if (i >= size || !isAsciiLetter(data[i]))
            continue;
        const qsizetype nameStart = i;
        while (i < size && !endsTagName(data[i]))
            ++i;
        lt = i - 1;

        const QByteArrayView name(data + nameStart, i - nameStart);
        const GumboTag tag = tagNamed(name);
        const TagRole role = roleOf(tag);
        const char *newName = role == TagRole::AsSpan ? "span" : nullptr;
        if (endTag ? nesting.close(tag, name, role) : nesting.open(tag, name, role))
            newName = boxOf(tag) == Box::Inline ? "wbr" : "br";
        if (newName)
            replace(nameStart, i, newName);
    }
    if (copied == 0)
        return html;
    out.append(data + copied, size - copied);
    return out;
}

} // namespace htmltext
