#pragma once

#include <QtGlobal>

namespace mime::transfer {

/// Decodes base64 thirty-two characters at a time while every one of them is in the
/// alphabet, and the whole groups of four before the first one that is not (a line
/// break, padding, a stray character), where it stops for the caller to go on one
/// character at a time. Only looks at input of 32 characters or more. Writes up to 24
/// bytes per block but may touch 32, so `out` needs 8 bytes to spare beyond what the
/// input decodes to. Returns the characters consumed, a multiple of 4; 0 where the
/// processor lacks the vector instructions.
qsizetype decodeBase64Blocks(const unsigned char *in, qsizetype size, char *out);

} // namespace mime::transfer
