#pragma once

#include <QByteArray>
#include <QString>

/// Elements nested deeper than this (the depth browsers also stop at) are flattened before
/// parsing: their text stays, and block elements still break lines. The parser's work for
/// each tag grows with the depth of the tag, so unbounded nesting would make one hostile
/// message take minutes.
inline constexpr int kMaxHtmlNestingDepth = 512;

/// The plain text a reader of an HTML mail body needs: readable text with entities decoded;
/// scripts, styles, the head and comments dropped; blanks collapsed as a browser does, except
/// in preformatted text; block elements as line breaks (one blank line at most between
/// paragraphs); list items marked with "- " or "1. "; table cells apart; a link as its text
/// followed by its address in angle brackets when the text does not already say it; an image
/// as its alt text. Any bytes are accepted: invalid UTF-8 reads as U+FFFD, NUL is dropped.
QString htmlToText(const QByteArray &utf8Html);
