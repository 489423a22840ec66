/*
 * Reads message lines against the boundaries of the multiparts still open. A search hops from dash
 * to dash, hands each line that starts with "--" to classify, and classify walks the stack from
 * its innermost entry outwards, comparing text through isBoundary. Nothing here changes the stack,
 * so a push or pop between two calls can change how the same line reads.
 */
#include "mime/BoundaryStack.h"

#include "mime/HeaderBlock.h"

#include <cstring>

namespace mime {

namespace {

bool isLinearWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// "--" + boundary (+ "--" when `close`), then only blanks.
bool isBoundary(QByteArrayView line, QByteArrayView boundary, bool close)
{
    // For boundary "b" this is 3 ("--b"), or 5 for the closing form ("--b--"). Checking it first
    // keeps both slices inside the line.
    const qsizetype length = 2 + boundary.size() + (close ? 2 : 0);
    if (line.size() < length || !line.startsWith("--") ||
        line.sliced(2, boundary.size()) != boundary)
        return false;
    if (close && line.sliced(2 + boundary.size(), 2) != "--")
        return false;
    // Tested as an opening line, "--b--" fails here at its third dash, so a close never passes for
    // an opening.
    for (qsizetype i = length; i < line.size(); ++i)
        if (!isLinearWhitespace(line[i]))
            return false;
    return true;
}

QByteArrayView withoutCarriageReturn(QByteArrayView line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

} // namespace

BoundaryStack::Match BoundaryStack::classify(QByteArrayView rawLine) const
{
    const QByteArrayView line = withoutCarriageReturn(rawLine);
    if (!line.startsWith("--"))
        return Match::None;
    for (auto it = m_boundaries.rbegin(); it != m_boundaries.rend(); ++it) {
        const bool innermost = it == m_boundaries.rbegin();
        if (isBoundary(line, *it, true))
            return innermost ? Match::ImmediateEnd : Match::ParentEnd;
        if (isBoundary(line, *it, false))
            return innermost ? Match::Immediate : Match::Parent;
    }
    return Match::None;
}

bool BoundaryStack::isInnermost(QByteArrayView rawLine, bool close) const
{
    return !m_boundaries.empty() &&
           isBoundary(withoutCarriageReturn(rawLine), m_boundaries.back(), close);
}

bool BoundaryStack::overlaps(QByteArrayView boundary) const
{
    // A shared prefix is enough: with "b" and "b--" open, "--b--" closes one and opens the other.
    // An empty boundary overlaps every open one.
    for (const QByteArray &open : m_boundaries)
        if (open.startsWith(boundary) || boundary.startsWith(open))
            return true;
    return false;
}

bool BoundaryStack::startsWithOpenBoundary(QByteArrayView line) const
{
    for (const QByteArray &boundary : m_boundaries)
        if (line.size() >= 2 + boundary.size() && line.sliced(2, boundary.size()) == boundary)
            return true;
    return false;
}

qsizetype BoundaryStack::findBoundaryLine(QByteArrayView data, qsizetype from, Match *match,
                                          bool *nearMiss) const
{
    *match = Match::None;
    if (m_boundaries.empty())
        return data.size();
    // Only a line that starts with "--" can be a boundary. Base64, the bulk of most
    // messages, holds no "-" at all, so searching for dashes skips it at memchr speed.
    const char *const begin = data.data();
    const char *const end = begin + data.size();
    const char *p = begin + from;
    while (p < end) {
        const char *dash = static_cast<const char *>(memchr(p, '-', size_t(end - p)));
        // A dash in the last byte cannot begin "--", and stopping here keeps dash[1] within the
        // data.
        if (!dash || dash + 1 >= end)
            break;
        // The byte before `from` is not examined, so a `from` in mid-line could match text there.
        if (dash[1] == '-' && (dash == begin + from || dash[-1] == '\n')) {
            const qsizetype lineStart = dash - begin;
            const qsizetype lineEnd = headers::lineEnd(data, lineStart);
            const Match m = classify(data.sliced(lineStart, lineEnd - lineStart));
            if (m != Match::None) {
                *match = m;
                return lineStart;
            }
            // The flag is only ever raised, so the caller must clear it beforehand.
            if (nearMiss && startsWithOpenBoundary(data.sliced(lineStart, lineEnd - lineStart)))
                *nearMiss = true;
            p = begin + lineEnd;
            continue;
        }
        p = dash + 1;
    }
    return data.size();
}

} // namespace mime
