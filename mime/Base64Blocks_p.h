#pragma once

#include <QtGlobal>

namespace mime::transfer {

/// Decodes base64 thirty-two characters at a time while every one of them is in the
/// alphabet; stops before the first block that holds anything else (a line break,
/// padding, a stray character), which the caller then reads one group at a time.
/// Writes 24 bytes per block but may touch up to 32, so `out` needs 8 bytes to spare.
/// Returns the characters consumed, a multiple of 32; 0 where the processor lacks the
/// vector instructions.
qsizetype decodeBase64Blocks(const unsigned char *in, qsizetype size, char *out);

} // namespace mime::transfer
