#pragma once

#include <QByteArrayView>
#include <QString>

/// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") in header and
/// parameter values.
///
/// Written here rather than taken from GMime, whose decoder (3.2.13) drops the text that
/// follows a padded base64 word. The rules:
/// - each word is decoded on its own, with its own charset (a "*language" suffix ignored);
/// - the decoded bytes of adjacent words of one charset are joined before conversion, so
///   a multi-byte character split across two words survives;
/// - a B word that is not whole base64 on its own (split inside a group of four) is joined
///   with the text of the next B word of that charset before decoding;
/// - blanks between adjacent encoded words are dropped; blanks between a word and plain
///   text are kept;
/// - a word that is malformed (no "?=", an unknown encoding letter, base64 with stray
///   characters) stays as written;
/// - plain text, and words in a charset the converter does not know, are read as UTF-8
///   when valid, else with the fallback code page.
namespace mime::rfc2047 {

/// Decodes the encoded words of an unfolded header or parameter value. Raw 8-bit text
/// outside the words that is not UTF-8 is read in `rawCharset` when that is known.
QString decode(QByteArrayView value, QByteArrayView rawCharset = {});

/// The same for an address list (From, To ...): a display name whose decoded text holds
/// a comma or another special comes back quoted ("Foo, Bar" <foo@example.com>), so the
/// text still reads as the addresses the sender wrote.
QString decodeAddresses(QByteArrayView value, QByteArrayView rawCharset = {});

} // namespace mime::rfc2047
