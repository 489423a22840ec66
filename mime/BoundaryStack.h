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
    /// with its match; `data.size()` and None when there is none. With `nearMiss`, it is
    /// set when a line before it starts with "--" and an open boundary but is no boundary
    /// line ("--b--x", "--bx"): a line that parsers tell apart by rules of their own.
    qsizetype findBoundaryLine(QByteArrayView data, qsizetype from, Match *match,
                               bool *nearMiss = nullptr) const;

    /// True when `boundary` equals an open boundary, or one of them starts with the other:
    /// lines of the two multiparts could then be read as either's.
    bool overlaps(QByteArrayView boundary) const;

private:
    /// "--" and then any open boundary (the line starts with "--").
    bool startsWithOpenBoundary(QByteArrayView line) const;

    std::vector<QByteArray> m_boundaries; // innermost last
};

} // namespace mime
