// Most of a message's bytes are base64 attachments in lines of 76 characters, and the
// scalar decoder spends a table look-up per character on them. Here 32 characters are
// checked, translated and packed into 24 bytes in a handful of AVX2 instructions. Only
// this file is built for AVX2, through function attributes; the caller's processor is
// asked once whether it has it.

#include "mime/Base64Blocks_p.h"

#include <array>
#include <cstdint>
#include <immintrin.h>

namespace mime::transfer {

namespace {

constexpr bool inAlphabet(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// A character is rejected when the bit of its high nibble is set in the entry of its low
// nibble. High nibbles 0, 1 and 8 to 15 hold nothing of the alphabet and share bit 0,
// which every low-nibble entry sets; 2 to 7 get bits 1 to 6.
constexpr int highNibbleBit(int high)
{
    return (high >= 2 && high <= 7) ? 1 << (high - 1) : 1;
}

constexpr std::array<char, 16> makeRejectByLowNibble()
{
    std::array<char, 16> table{};
    for (int low = 0; low < 16; ++low) {
        int bits = 1;
        for (int high = 2; high <= 7; ++high)
            if (!inAlphabet(high << 4 | low))
                bits |= highNibbleBit(high);
        table[low] = char(bits);
    }
    return table;
}

constexpr std::array<char, 16> makeHighNibbleBits()
{
    std::array<char, 16> table{};
    for (int high = 0; high < 16; ++high)
        table[high] = char(highNibbleBit(high));
    return table;
}

// What to add to a character to get its value, by high nibble: digits (3), the two
// halves of the capitals (4, 5) and of the small letters (6, 7); under 2 "+" (the "/",
// the other character of that nibble, is set apart).
constexpr std::array<char, 16> makeOffsetByHighNibble()
{
    std::array<char, 16> table{};
    table[2] = char(62 - '+');
    table[3] = char(52 - '0');
    table[4] = table[5] = char(0 - 'A');
    table[6] = table[7] = char(26 - 'a');
    return table;
}

constexpr std::array<char, 16> kReject = makeRejectByLowNibble();
constexpr std::array<char, 16> kHighBits = makeHighNibbleBits();
constexpr std::array<char, 16> kOffset = makeOffsetByHighNibble();

__attribute__((target("avx2"))) __m256i broadcastTable(const std::array<char, 16> &table)
{
    const __m128i half = _mm_loadu_si128(reinterpret_cast<const __m128i *>(table.data()));
    return _mm256_broadcastsi128_si256(half);
}

__attribute__((target("avx2"))) qsizetype decodeBlocksAvx2(const unsigned char *in, qsizetype size,
                                                           char *out)
{
    const __m256i rejectByLow = broadcastTable(kReject);
    const __m256i highBits = broadcastTable(kHighBits);
    const __m256i offsetByHigh = broadcastTable(kOffset);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i slashOffset = _mm256_set1_epi8(char(63 - '/'));
    // Pairs of 6-bit values into 12 bits, pairs of those into 24, then the three bytes of
    // each 32-bit group in written order, and the two 12-byte halves side by side.
    const __m256i joinPairs = _mm256_set1_epi32(0x01400140);
    const __m256i joinQuads = _mm256_set1_epi32(0x00011000);
    const __m256i bytesInOrder =
        _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                         10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i halvesTogether = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);

    qsizetype done = 0;
    while (size - done >= 32) {
        const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + done));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi32(text, 4), nibble);
        const __m256i low = _mm256_and_si256(text, nibble);
        const __m256i rejected = _mm256_and_si256(_mm256_shuffle_epi8(rejectByLow, low),
                                                  _mm256_shuffle_epi8(highBits, high));
        // Each group of four is decoded on its own, so the whole groups before the first
        // character outside the alphabet (the end of a mail line, mostly) still count.
        int groupsValid = 8;
        if (!_mm256_testz_si256(rejected, rejected)) {
            const unsigned outside = ~unsigned(
                _mm256_movemask_epi8(_mm256_cmpeq_epi8(rejected, _mm256_setzero_si256())));
            groupsValid = __builtin_ctz(outside) / 4;
            if (groupsValid == 0)
                break;
        }
        const __m256i isSlash = _mm256_cmpeq_epi8(text, slash);
        const __m256i offset =
            _mm256_blendv_epi8(_mm256_shuffle_epi8(offsetByHigh, high), slashOffset, isSlash);
        const __m256i values = _mm256_add_epi8(text, offset);
        const __m256i twelve = _mm256_maddubs_epi16(values, joinPairs);
        const __m256i groups = _mm256_madd_epi16(twelve, joinQuads);
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(groups, bytesInOrder), halvesTogether);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), packed);
        out += 3 * groupsValid;
        done += 4 * groupsValid;
        if (groupsValid < 8)
            break;
    }
    return done;
}

} // namespace

qsizetype decodeBase64Blocks(const unsigned char *in, qsizetype size, char *out)
{
    static const bool hasAvx2 = __builtin_cpu_supports("avx2");
    return hasAvx2 ? decodeBlocksAvx2(in, size, out) : 0;
}

} // namespace mime::transfer
