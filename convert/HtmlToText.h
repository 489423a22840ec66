#pragma once

#include <QByteArray>
#include <QString>

/// Elements nested deeper than this (the depth browsers also stop at) are flattened before
/// parsing: their text stays, and block elements still break lines. The parser's work for
/// each tag grows with the depth of the tag, so unbounded nesting would make one hostile
/// message take minutes.
inline constexpr int kMaxHtmlNestingDepth = 512;

/// At most this many bytes of one HTML body are laid out as text. The parsed tree costs
/// some thirty times the HTML it comes from, so a body of a few hundred megabytes would
/// need gigabytes; a longer body is converted up to the last tag that starts within
/// the limit, and the caller keeps the whole HTML elsewhere.
inline constexpr qsizetype kMaxHtmlToTextBytes = 4 * 1024 * 1024;

/// The plain text a reader of an HTML mail body needs: readable text with entities decoded;
/// scripts, styles, the head and comments dropped; blanks collapsed as a browser does, except
/// in preformatted text; block elements as line breaks (one blank line at most between
/// paragraphs); list items marked with "- " or "1. "; table cells apart; a link as its text
/// followed by its address in angle brackets when the text does not already say it; an image
/// as its alt text. Any bytes are accepted: invalid UTF-8 reads as U+FFFD, NUL is dropped.
/// `*shortened` (when given) says whether only the first kMaxHtmlToTextBytes were read.
QString htmlToText(const QByteArray &utf8Html, bool *shortened = nullptr);
