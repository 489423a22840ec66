#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

/// Raw header text as it stands in a message, read the way the MIME parser reads it.
namespace mime::headers {

/// A field value with its folding undone: line breaks removed (the blank that starts a
/// continuation line stays, so words stay apart), outer blanks trimmed.
QByteArray unfold(QByteArrayView raw);

/// The field name that `line` starts, trailing blanks removed, or nullopt when the line
/// does not start a field: a name is followed by ":", may be followed by blanks before
/// it, and holds no blank or control character itself.
std::optional<QByteArrayView> fieldName(QByteArrayView line);

/// True for a line that ends a header block: empty, or a lone CR before the LF.
inline bool isEmptyLine(QByteArrayView line)
{
    return line.isEmpty() || line == "\r";
}

/// End of the line that starts at `from` (index of its "\n", or the size).
inline qsizetype lineEnd(QByteArrayView data, qsizetype from)
{
    const qsizetype nl = data.indexOf('\n', from);
    return nl < 0 ? data.size() : nl;
}

/// The raw value of the field whose line starts at `offset`: from after its ":" to the
/// end of its last continuation line, NUL bytes and all. nullopt when no field starts there.
std::optional<QByteArrayView> fieldValueAt(QByteArrayView data, qsizetype offset);

/// Where the header block that starts at `start` ends and how it must be mended to read
/// as one: a line of only blanks ends it (as an empty line would), so does the first line
/// that is neither a field nor a continuation (the body then starts right there), and an
/// indented line before any field belongs to no field. Messages with bare CR line ends
/// are read with LF ends. nullopt when the block reads as it stands; otherwise a copy of
/// the whole message with the block mended and everything else unchanged.
std::optional<QByteArray> mendedHeaderBlock(QByteArrayView message, qsizetype start);

/// The unfolded value of the first field named `name` (any case) in the header block at
/// the start of `message`; nullopt when the block has none.
std::optional<QByteArray> findInBlock(QByteArrayView message, QByteArrayView name);

} // namespace mime::headers
