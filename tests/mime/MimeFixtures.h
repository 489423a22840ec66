#pragma once

#include <QByteArray>

/// @short The messages the MIME tests build or read: named fixtures of tests/data/mime,
/// line ends, and the nested shapes of the limit and damage tests.
namespace mimefixtures {

/// tests/data/mime/NAME, whole; a fixture that cannot be read fails the test.
QByteArray fixture(const char *name);
/// The same text with CRLF line ends, as a message arrives over SMTP.
QByteArray crlf(QByteArray lf);
/// `depth` multiparts around one text part (which then sits at nesting depth `depth`).
QByteArray nestedMultiparts(int depth);

} // namespace mimefixtures
