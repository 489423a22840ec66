#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

/// @short The character level of DXL: text as element content and as attribute values,
/// and the date-time form.
namespace dxl {

/// Appends `text` as element content: "&", "<" and ">" escaped, each line break (CRLF,
/// CR or LF) as `<break/>` when `breaks` is set (text items and rich-text paragraphs
/// hold their line ends that way), and every character XML 1.0 cannot hold (control
/// characters, a lone surrogate, U+FFFE, U+FFFF) as `<nonxmlchar value='HEX'/>`, so the
/// importer gives it back as it was.
void appendContent(QByteArray *out, QStringView text, bool breaks = true);

/// Appends `text` as an attribute value in single quotes. An attribute cannot hold
/// `<nonxmlchar/>`: a character XML cannot hold becomes U+FFFD there, and the result
/// says how many were replaced so the caller can log it.
int appendAttribute(QByteArray *out, QStringView text);

/// True when XML 1.0 can hold every character of `text` (before escaping).
bool isXmlText(QStringView text);

/// A moment in DXL's form: "20240115T093000,00-05" (hundredths of a second, the zone as
/// hours, or hours and minutes when it is not whole hours). Invalid: empty.
QByteArray datetime(const QDateTime &moment);

} // namespace dxl
