#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace mime {

/// @short The boundaries of the multiparts open at some point of a message, and how a
/// line reads against them, matching the MIME parser: "--boundary" or "--boundary--"
/// followed by nothing but blanks, the innermost multipart tried first.
class BoundaryStack {
public:
    enum class Match { None, Immediate, ImmediateEnd, Parent, ParentEnd };

    void push(QByteArrayView boundary) { m_boundaries.push_back(boundary.toByteArray()); }
    void pop() { m_boundaries.pop_back(); }
    bool isEmpty() const { return m_boundaries.empty(); }
    std::size_t size() const { return m_boundaries.size(); }

    /// How `line` (without its "\n") reads: a boundary or close of the innermost
    /// multipart (Immediate, ImmediateEnd) or of an outer one (Parent, ParentEnd).
    Match classify(QByteArrayView line) const;

    /// True when `line` is the innermost boundary (`close`: its closing form).
    bool isInnermost(QByteArrayView line, bool close) const;

    /// Start of the first line at or after `from` (a line start) that is a boundary,
    /// with its match; `data.size()` and None when there is none.
    qsizetype findBoundaryLine(QByteArrayView data, qsizetype from, Match *match) const;

private:
    std::vector<QByteArray> m_boundaries; // innermost last
};

} // namespace mime
