/*
 * Keeps sixteen SHA-256 states side by side and moves single messages into and out of them. A lane
 * goes through start, then compress on whole blocks, the last of them completed by pad, then
 * digest. Alternatively, state hands its eight words to a Sha256Stream, which hashes the rest
 * alone. The lanes share one array, indexed by word first and lane second, so each row loads as
 * one vector.
 */
#include "store/Sha256Lanes.h"

// Going on from a lane's state needs the one-stream context whose state is public; the
// high-level digest interface has no way to start from a given state.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cpuid.h>
#include <cstring>

namespace {

constexpr std::uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

} // namespace

bool Sha256Lanes::available()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

bool Sha256Lanes::singleStreamIsFast()
{
    static const bool has = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        // Leaf 7, sub-leaf 0: EBX bit 29 is the SHA extensions.
        return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & (1u << 29)) != 0;
    }();
    return has;
}

void Sha256Lanes::start(int lane)
{
    // Writes only this lane's column, so the other lanes may be in the middle of their messages.
    for (int i = 0; i < 8; ++i)
        m_state[i][lane] = kInitialState[i];
}

void Sha256Lanes::compress(const unsigned char *const data[kLanes], std::size_t blocks)
{
    if (blocks > 0)
        compressLanes(m_state, data, blocks);
}

QByteArray Sha256Lanes::digest(int lane) const
{
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = m_state[i][lane];
        out[4 * i] = char(word >> 24);
        out[4 * i + 1] = char(word >> 16);
        out[4 * i + 2] = char(word >> 8);
        out[4 * i + 3] = char(word);
    }
    return out;
}

void Sha256Lanes::state(int lane, std::uint32_t out[8]) const
{
    for (int i = 0; i < 8; ++i)
        out[i] = m_state[i][lane];
}

std::size_t Sha256Lanes::pad(unsigned char *tail, std::size_t tailBytes, std::uint64_t totalBytes)
{
    // 0x80, zeros, then the length in bits as a big-endian 64-bit number, ending a block.
    const std::size_t padded = tailBytes + 9 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
    tail[tailBytes] = 0x80;
    // With 55 tail bytes, 55 + 9 = 64 fits one block and no zeros are needed. With 56 the sum is
    // 65, so two blocks are used and 128 - 56 - 9 = 63 zeros are written.
    std::memset(tail + tailBytes + 1, 0, padded - tailBytes - 1 - 8);
    const std::uint64_t bits = totalBytes * 8;
    for (int i = 0; i < 8; ++i)
        tail[padded - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    return padded;
}

struct Sha256Stream::Context {
    SHA256_CTX ctx;
};

Sha256Stream::Sha256Stream(const std::uint32_t state[8], std::uint64_t hashedBytes)
    : m_context(std::make_unique<Context>())
{
    SHA256_Init(&m_context->ctx);
    for (int i = 0; i < 8; ++i)
        m_context->ctx.h[i] = state[i];
    // The context counts bits in two 32-bit halves: bytes << 3 gives the low one, bytes >> 29 the
    // high one. The final padding encodes this count, so a wrong value changes the digest.
    m_context->ctx.Nl = static_cast<SHA_LONG>(hashedBytes << 3);
    m_context->ctx.Nh = static_cast<SHA_LONG>(hashedBytes >> 29);
    // No bytes wait in the context's block buffer, which is why hashedBytes must be a multiple of
    // 64.
    m_context->ctx.num = 0;
}

Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(const unsigned char *data, std::size_t bytes)
{
    SHA256_Update(&m_context->ctx, data, bytes);
}

QByteArray Sha256Stream::finish()
{
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256_Final(reinterpret_cast<unsigned char *>(out.data()), &m_context->ctx);
    return out;
}
