#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <memory>

/// @short SHA-256 of sixteen messages at once, one per lane of the processor's vectors.
///
/// Without SHA instructions one stream of SHA-256 runs at about a quarter of a gigabyte
/// a second here, a cost as large as parsing the message; sixteen lanes side by side
/// run about five times as fast, as long as the lanes are kept full. The caller keeps
/// them full: it feeds each lane whole 64-byte blocks, pads each message's end itself
/// (pad()), refills a lane when its message is done, and finishes a lane on one stream
/// (Sha256Stream) when too few lanes are left busy.
class Sha256Lanes {
public:
    static constexpr int kLanes = 16;
    static constexpr std::size_t kBlockBytes = 64;

    /// Whether this processor runs the lanes (it has AVX-512).
    static bool available();
    /// Whether this processor hashes one stream fast anyway (it has SHA instructions),
    /// so the lanes would not pay for their bookkeeping.
    static bool singleStreamIsFast();

    /// Puts a lane at the start of a new message.
    void start(int lane);
    /// Runs `blocks` 64-byte blocks of every lane through the hash: lane i's from
    /// data[i]. A lane with a null pointer is idle; its state is meaningless until the
    /// lane is started again. Call only where available() is true.
    void compress(const unsigned char *const data[kLanes], std::size_t blocks);
    /// A lane's digest, once its padded last block went through.
    QByteArray digest(int lane) const;
    /// A lane's running state, to go on with its message on one stream.
    void state(int lane, std::uint32_t out[8]) const;

    /// Writes the padding after the last `tailBytes` bytes of a message of `totalBytes`
    /// bytes (tailBytes < 64), at `tail`, which has room for 128 bytes. Returns the
    /// bytes of whole blocks from `tail` on (64 or 128).
    static std::size_t pad(unsigned char *tail, std::size_t tailBytes, std::uint64_t totalBytes);

private:
    static void compressLanes(std::uint32_t (*state)[kLanes], const unsigned char *const *data,
                              std::size_t blocks);

    alignas(64) std::uint32_t m_state[8][kLanes] = {};
};

/// @short Goes on with one message on one stream, from a lane's state.
class Sha256Stream {
public:
    /// `state` after `hashedBytes` bytes (a multiple of 64) of the message.
    Sha256Stream(const std::uint32_t state[8], std::uint64_t hashedBytes);
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void update(const unsigned char *data, std::size_t bytes);
    /// The digest of the whole message.
    QByteArray finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};
