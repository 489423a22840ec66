#pragma once

#include <QByteArray>
#include <QByteArrayView>

/// Plain text sent as format=flowed (RFC 3676): lines that end in a blank go on in the
/// next line, so a reader may wrap a paragraph as its window is wide.
namespace mime::flowed {

/// The text with its paragraphs made whole: soft line breaks (a line ending in a blank,
/// before a line of the same quote depth) joined, the blank a sender put before a line
/// that starts with a blank, ">" or "From " taken out again, and with `delSp` the blank
/// before each soft break dropped too. Quoted lines keep their depth, written as that
/// many ">" and a blank. Works on the bytes of any charset that keeps ASCII as it is.
QByteArray reflow(QByteArrayView text, bool delSp);

} // namespace mime::flowed
