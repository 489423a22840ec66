#pragma once

#include <QByteArray>
#include <QByteArrayView>

/// Content-Transfer-Encoding decoders. Each is lenient: damaged input yields every
/// byte that can still be read, never an error.
namespace mime::transfer {

enum class Encoding { Identity, Base64, QuotedPrintable, Uuencode };

/// The encoding a Content-Transfer-Encoding value names ("Base64", " quoted-printable",
/// "x-uuencode" ...); Identity for 7bit, 8bit, binary and anything unknown.
Encoding encodingFromName(QByteArrayView value);

/// Base64 that skips characters outside the alphabet, reads a short last group, and
/// goes on after "=" padding in the middle (two encoded pieces glued together).
QByteArray decodeBase64(QByteArrayView text);

/// Length of the base64 data at the start of a part's content: it ends at its closing
/// "=" padding unless whole groups of base64 follow (two encoded pieces glued together).
/// Whatever else follows the padding (a list footer, garbage) is no part of the data.
qsizetype base64DataLength(QByteArrayView text);

/// True when text labelled base64 plainly is not: most of its lines hold blanks inside
/// them or characters outside the alphabet.
bool plainlyNotBase64(QByteArrayView text);

/// True when `text` (blanks ignored) is whole base64: groups of four, padding only at
/// the end, nothing outside the alphabet.
bool isCompleteBase64(QByteArrayView text);

/// Quoted-printable. Soft line breaks ("=" at the end of a line, blanks allowed before
/// the break) are removed; "=XY" with hex digits of either case becomes the byte; any
/// other "=" stays as written. With `underscoreIsSpace` (RFC 2047 "Q"), "_" is a blank.
QByteArray decodeQuotedPrintable(QByteArrayView text, bool underscoreIsSpace = false);

/// uuencode: the lines after the first "begin" line up to "end". Without a "begin"
/// line the text is not uuencoded after all and comes back unchanged.
QByteArray decodeUuencode(QByteArrayView text);

/// The value of one uuencode character: both " " and "`" stand for zero.
inline int uuValue(char c)
{
    return (static_cast<unsigned char>(c) - 0x20) & 0x3f;
}

/// Appends the `count` bytes that one uuencoded line holds after its length character;
/// characters missing at the end of a short line count as blanks.
void appendUuencodedLine(QByteArray &out, QByteArrayView chars, int count);

/// Applies `encoding` to `raw` (base64 up to the end of its data).
QByteArray decode(QByteArrayView raw, Encoding encoding);

/// Value of one hexadecimal digit (either case), -1 for any other character.
int hexValue(char c);

} // namespace mime::transfer
