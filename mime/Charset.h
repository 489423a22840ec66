#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// Bytes in a named character set to text.
///
/// Names are MIME charset names in any spelling ("UTF8", "latin1", "ks_c_5601-1987",
/// "x-sjis" ...). A few legacy names are read with the superset that senders really
/// meant, as mail readers do: ISO-8859-1 and US-ASCII as windows-1252 (or UTF-8), GB2312
/// and GBK as GB18030, EUC-KR as CP949, Shift_JIS as CP932. Bytes that are invalid in the
/// charset become U+FFFD; the rest of the text is kept.
namespace mime::charset {

/// Text of `bytes` in `charset`. When the charset is empty, says nothing about 8-bit
/// bytes (US-ASCII, "unknown-8bit") or is not known to the converter: the guess().
QString toUnicode(QByteArrayView bytes, QByteArrayView charset);

/// Undeclared text: UTF-8 when the bytes are valid UTF-8, else the fallback code page.
QString guess(QByteArrayView bytes);

/// True when `charset` names a character set the converter can read (an empty,
/// US-ASCII or "unknown" name is not one: those fall back to the guess).
bool isKnown(QByteArrayView charset);

/// The name two spellings of one charset share ("utf-8" for "UTF8"); lower case.
QByteArray canonicalName(QByteArrayView charset);

/// Process-wide code page for undeclared 8-bit text that is not UTF-8.
void setFallbackCodePage(const QByteArray &codec);
QByteArray fallbackCodePage();

} // namespace mime::charset
