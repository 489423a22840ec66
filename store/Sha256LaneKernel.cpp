// The SHA-256 compression function on sixteen independent messages at once, one message
// per 32-bit lane of a 512-bit vector, with AVX-512's rotations (without them a rotation
// takes three instructions). 256-bit vectors of eight lanes, which keep some processors
// at a higher clock, ran at half the speed here and no faster in a whole conversion.
// Only this file uses AVX-512, through function attributes, so nothing else of the
// program is built for it; the caller runs it only on a processor that has it.

#include "store/Sha256Lanes.h"

#include <cstdint>
#include <immintrin.h>

namespace {

constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

typedef std::uint32_t Lanes __attribute__((vector_size(Sha256Lanes::kLanes * 4)));

#define LANE_CODE __attribute__((target("avx512f"), always_inline)) inline

template <int Bits> LANE_CODE Lanes rotateRight(Lanes x)
{
    return (x >> Bits) | (x << (32 - Bits));
}

/// Word i of the result is word `which[i]` of `a` (0 to 15) or of `b` (16 to 31).
LANE_CODE Lanes pick(Lanes a, Lanes b, Lanes which)
{
    return (Lanes)_mm512_permutex2var_epi32((__m512i)a, (__m512i)which, (__m512i)b);
}

/// The eight working words a..h of every lane.
struct Working {
    Lanes v[8];
};

/// One of the 64 rounds, with `word` the round's message word of every lane.
LANE_CODE void round(Working &s, Lanes word, std::uint32_t constant)
{
    Lanes &a = s.v[0], &b = s.v[1], &c = s.v[2], &d = s.v[3];
    Lanes &e = s.v[4], &f = s.v[5], &g = s.v[6], &h = s.v[7];
    const Lanes sum1 = rotateRight<6>(e) ^ rotateRight<11>(e) ^ rotateRight<25>(e);
    const Lanes choose = (e & f) ^ (~e & g);
    const Lanes t1 = h + sum1 + choose + constant + word;
    const Lanes sum0 = rotateRight<2>(a) ^ rotateRight<13>(a) ^ rotateRight<22>(a);
    const Lanes majority = (a & b) ^ (a & c) ^ (b & c);
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + sum0 + majority;
}

/// Word j of the next sixteen of the message schedule, in place of word j of the last.
LANE_CODE Lanes schedule(Lanes *w, int j)
{
    const Lanes w2 = w[(j + 14) & 15], w15 = w[(j + 1) & 15];
    const Lanes s0 = rotateRight<7>(w15) ^ rotateRight<18>(w15) ^ (w15 >> 3);
    const Lanes s1 = rotateRight<17>(w2) ^ rotateRight<19>(w2) ^ (w2 >> 10);
    return w[j] = w[j] + s0 + w[(j + 9) & 15] + s1;
}

} // namespace

__attribute__((target("avx512f"))) void Sha256Lanes::compressLanes(std::uint32_t (*state)[kLanes],
                                                                   const unsigned char *const *data,
                                                                   std::size_t blocks)
{
    const unsigned char *next[kLanes];
    for (int lane = 0; lane < kLanes; ++lane)
        next[lane] = data[lane];
    // Which word of the two rows each result takes, at each step of the transposition.
    Lanes takeLow[4], takeHigh[4];
    for (int step = 0; step < 4; ++step) {
        const int half = 8 >> step;
        for (int c = 0; c < kLanes; ++c) {
            takeLow[step][c] = (c & half) ? kLanes + c - half : c;
            takeHigh[step][c] = (c & half) ? kLanes + c : c + half;
        }
    }

    Lanes h[8];
    for (int i = 0; i < 8; ++i)
        __builtin_memcpy(&h[i], state[i], sizeof(Lanes));

    for (std::size_t block = 0; block < blocks; ++block) {
        // Each lane's block as one vector, then transposed so that vector t holds word t
        // of every lane: at each step, rows `half` apart swap the halves of their
        // blocks of `half` words. Then big-endian words. Gathering the words one by one
        // cost more than a tenth of the hashing.
        Lanes w[16];
        for (int lane = 0; lane < kLanes; ++lane) {
            const unsigned char *p = next[lane];
            if (!p) {
                w[lane] = Lanes{};
                continue;
            }
            __builtin_memcpy(&w[lane], p, sizeof(Lanes));
            next[lane] = p + 64;
        }
#pragma GCC unroll 4
        for (int step = 0; step < 4; ++step) {
            const int half = 8 >> step;
#pragma GCC unroll 16
            for (int row = 0; row < 16; ++row) {
                if (row & half)
                    continue;
                const Lanes a = w[row], b = w[row + half];
                w[row] = pick(a, b, takeLow[step]);
                w[row + half] = pick(a, b, takeHigh[step]);
            }
        }
        for (int t = 0; t < 16; ++t)
            w[t] = (w[t] << 24) | ((w[t] & 0xff00) << 8) | ((w[t] >> 8) & 0xff00) | (w[t] >> 24);

        Working s;
        for (int i = 0; i < 8; ++i)
            s.v[i] = h[i];
            // Unrolled, so that the schedule's indexes are constants and it stays in registers.
#pragma GCC unroll 16
        for (int t = 0; t < 16; ++t)
            round(s, w[t], kRoundConstants[t]);
        for (int base = 16; base < 64; base += 16) {
#pragma GCC unroll 16
            for (int j = 0; j < 16; ++j)
                round(s, schedule(w, j), kRoundConstants[base + j]);
        }
        for (int i = 0; i < 8; ++i)
            h[i] += s.v[i];
    }

    for (int i = 0; i < 8; ++i)
        __builtin_memcpy(state[i], &h[i], sizeof(Lanes));
}
