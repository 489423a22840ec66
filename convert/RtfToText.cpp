/*
 * Turns RTF into plain text in a single forward pass over the bytes. A stack of group states
 * mirrors the braces, so what a group changes ends with it. Plain characters and hex escapes
 * collect as undecoded bytes, while Unicode characters and breaks go straight to the text.
 * Whatever adds to the text directly has to flush the pending bytes first, or the output would
 * come out of order. One reader serves one run, since its buffers are not reset.
 */
#include "convert/RtfToText.h"

#include "mime/MimeMessage.h"

#include <QByteArray>

#include <vector>

namespace {

/// Destinations whose text is no part of what a reader shows.
bool isHiddenDestination(QByteArrayView word)
{
    // Matching is exact and case-sensitive, and the caller asks about a group's first control
    // word, so a word such as "title" further inside a group hides nothing.
    static const char *const hidden[] = {
        "fonttbl",
        "colortbl",
        "stylesheet",
        "info",
        "pict",
        "object",
        "header",
        "headerl",
        "headerr",
        "headerf",
        "footer",
        "footerl",
        "footerr",
        "footerf",
        "themedata",
        "datastore",
        "latentstyles",
        "listtable",
        "listoverridetable",
        "rsidtbl",
        "generator",
        "filetbl",
        "revtbl",
        "xmlnstbl",
        "fldinst",
        "nonshppict",
        "shpinst",
        "colorschememapping",
        "pgdsctbl",
        "mmathPr",
        "operator",
        "author",
        "title",
        "company",
    };
    for (const char *name : hidden)
        if (word == QByteArrayView(name))
            return true;
    return false;
}

struct GroupState {
    bool hidden = false;
    int skipAfterUnicode = 1; // \ucN: characters standing in for each \u character
};

class RtfReader {
public:
    explicit RtfReader(QByteArrayView rtf) : m_rtf(rtf) {}

    QString run()
    {
        // The bottom entry is never popped, so groups.back() stays valid even with more closing
        // braces than opening ones.
        std::vector<GroupState> groups{GroupState{}};
        qsizetype i = 0;
        int skipping = 0; // stand-in characters still to drop after a \u character
        while (i < m_rtf.size()) {
            const char c = m_rtf[i];
            GroupState &state = groups.back();
            if (c == '{') {
                if (groups.size() < 1000) // nesting deeper than any writer's is left flat
                    groups.push_back(state);
                ++i;
                // Line breaks in the source leave this flag alone, so a destination word may stand
                // on the line after its brace.
                m_groupStart = true;
                continue;
            }
            if (c == '}') {
                if (groups.size() > 1)
                    groups.pop_back();
                ++i;
                m_groupStart = false;
                continue;
            }
            if (c == '\r' || c == '\n') {
                ++i;
                continue;
            }
            if (c != '\\') {
                if (skipping > 0)
                    --skipping;
                else if (!state.hidden)
                    m_bytes += c;
                m_groupStart = false;
                ++i;
                continue;
            }
            // A control word or symbol.
            ++i;
            if (i >= m_rtf.size())
                break;
            const char s = m_rtf[i];
            if (!isLetter(s)) {
                ++i;
                const bool atStart = m_groupStart;
                m_groupStart = false;
                if (s == '*' && atStart) {
                    state.hidden = true; // a destination a reader may ignore
                } else if (s == '\'') {
                    const int high = hex(i), low = hex(i + 1);
                    i += 2;
                    if (high >= 0 && low >= 0) {
                        if (skipping > 0)
                            --skipping;
                        else if (!state.hidden)
                            m_bytes += char(high * 16 + low);
                    }
                } else if (!state.hidden) {
                    if (s == '~')
                        text(QChar(0x00a0));
                    else if (s == '_')
                        text(QChar(0x2011));
                    else if (s == '\\' || s == '{' || s == '}')
                        m_bytes += s;
                    else if (s == '\n' || s == '\r')
                        text(QLatin1Char('\n'));
                }
                continue;
            }
            const qsizetype wordStart = i;
            while (i < m_rtf.size() && isLetter(m_rtf[i]))
                ++i;
            const QByteArrayView word = m_rtf.sliced(wordStart, i - wordStart);
            bool hasNumber = false;
            long number = 0;
            const qsizetype numberStart = i;
            if (i < m_rtf.size() && (m_rtf[i] == '-' || isDigit(m_rtf[i]))) {
                ++i;
                while (i < m_rtf.size() && isDigit(m_rtf[i]) && i - numberStart < 10)
                    ++i;
                number = m_rtf.sliced(numberStart, i - numberStart).toLong(&hasNumber);
            }
            if (i < m_rtf.size() && m_rtf[i] == ' ')
                ++i; // the blank that ends a control word is part of it
            const bool atStart = m_groupStart;
            m_groupStart = false;

            // Comes before the hidden check because pictures, hidden themselves, may hold raw
            // bytes: a brace among them would upset the group stack. A negative length counts as
            // 0, so the position never moves back.
            if (word == "bin" && hasNumber) {
                i += qMax(0L, number); // binary data
                continue;
            }
            if (atStart && isHiddenDestination(word)) {
                state.hidden = true;
                continue;
            }
            if (word == "ansicpg" && hasNumber) {
                // Bytes gathered so far belong to the old code page and must be decoded before it
                // changes.
                flush();
                m_codePage = "windows-" + QByteArray::number(number);
                if (number == 65001)
                    m_codePage = "utf-8";
                continue;
            }
            if (word == "uc" && hasNumber) {
                state.skipAfterUnicode = int(qBound(0L, number, 10L));
                continue;
            }
            if (state.hidden)
                continue;
            if (word == "u" && hasNumber) {
                text(QChar(char16_t(number < 0 ? number + 65536 : number)));
                skipping = state.skipAfterUnicode;
            } else if (word == "par" || word == "line" || word == "sect" || word == "row" ||
                       word == "page") {
                // Cells end in a tab and rows in a line break, so a table row of two cells reads
                // "a", tab, "b", tab, newline.
                text(QLatin1Char('\n'));
            } else if (word == "tab" || word == "cell") {
                text(QLatin1Char('\t'));
            } else if (word == "emdash") {
                text(QChar(0x2014));
            } else if (word == "endash") {
                text(QChar(0x2013));
            } else if (word == "bullet") {
                text(QChar(0x2022));
            } else if (word == "lquote") {
                text(QChar(0x2018));
            } else if (word == "rquote") {
                text(QChar(0x2019));
            } else if (word == "ldblquote") {
                text(QChar(0x201c));
            } else if (word == "rdblquote") {
                text(QChar(0x201d));
            }
        }
        // Text at the end of the input may still be waiting as bytes.
        flush();
        return m_text;
    }

private:
    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // Value of the hex digit at a position, or -1 past the end or for another character, so a
    // cut-off escape adds nothing.
    int hex(qsizetype at) const
    {
        if (at >= m_rtf.size())
            return -1;
        const char c = m_rtf[at];
        return isDigit(c)               ? c - '0'
               : (c >= 'a' && c <= 'f') ? c - 'a' + 10
               : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                        : -1;
    }
    /// Bytes of the document's code page become text in runs, so a character of two
    /// bytes stays whole.
    void flush()
    {
        if (!m_bytes.isEmpty()) {
            m_text += mime::decodeText(m_bytes, m_codePage);
            m_bytes.clear();
        }
    }
    void text(QChar c)
    {
        flush();
        m_text += c;
    }

    // A view, not a copy: the caller's bytes must outlive the reader.
    QByteArrayView m_rtf;
    // Holds until an \ansicpg names another.
    QByteArray m_codePage = "windows-1252";
    QByteArray m_bytes;
    QString m_text;
    bool m_groupStart = false;
};

} // namespace

QString rtfToText(QByteArrayView rtf)
{
    return RtfReader(rtf).run();
}
