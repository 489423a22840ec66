#include "store/ContentHashAhead.h"

#include "store/Sha256Lanes.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

/// pread() that retries when a signal interrupts it; -1 on an error.
ssize_t readAt(int fd, unsigned char *into, std::size_t bytes, std::uint64_t offset)
{
    ssize_t n;
    do {
        n = ::pread(fd, into, bytes, off_t(offset));
    } while (n < 0 && errno == EINTR);
    return n;
}

} // namespace

/// The lanes, each working through one file a piece at a time.
class ContentHashAhead::Lanes {
public:
    explicit Lanes(ContentHashAhead &owner)
        : m_owner(owner), m_buffers(Sha256Lanes::kLanes * kLaneBufferBytes)
    {
    }

    /// Hashes what the lead allows of the folder, or until it is dropped.
    void run(quint64 generation, const EmlSourceFolder &folder)
    {
        m_generation = generation;
        m_folder = &folder;
        for (;;) {
            if (!m_owner.current(generation))
                break;
            bool more = true;
            int active = 0;
            for (int lane = 0; lane < Sha256Lanes::kLanes; ++lane) {
                if (m_lanes[lane].index < 0 && more)
                    more = start(lane);
                if (m_lanes[lane].index >= 0)
                    ++active;
            }
            if (active == 0)
                break;
            if (!more && active <= kFewLanes) {
                for (int lane = 0; lane < Sha256Lanes::kLanes; ++lane)
                    if (m_lanes[lane].index >= 0)
                        finishAlone(lane);
                break;
            }
            step();
        }
        for (Lane &lane : m_lanes)
            lane = Lane();
        m_folder = nullptr;
    }

private:
    static constexpr std::size_t kLaneBufferBytes = kChunkBytes + 2 * Sha256Lanes::kBlockBytes;

    struct Lane {
        qsizetype index = -1; ///< the entry; -1: idle
        FdHandle fd;
        FileIdentity identity;    ///< as opened
        std::uint64_t offset = 0; ///< bytes of the file read so far
        std::size_t rawBytes = 0; ///< bytes of the file in the buffer
        std::size_t blocks = 0;   ///< whole blocks in the buffer, its padding included
        std::size_t consumed = 0; ///< blocks of the buffer hashed
        bool last = false;        ///< the buffer holds the file's end, padded
    };

    unsigned char *buffer(int lane) { return m_buffers.data() + lane * kLaneBufferBytes; }

    /// Starts the next file that opens in `lane`; false when there is none to start.
    bool start(int lane)
    {
        Lane &l = m_lanes[lane];
        for (;;) {
            EmlSourceFolder::Entry entry;
            const qsizetype index = m_owner.claim(m_generation, &entry);
            if (index < 0)
                return false;
            l.fd = m_folder->openRegular(entry, &l.identity);
            // The reader refuses a file this large, and fails one that will not open.
            if (!l.fd.isValid() || l.identity.size > EmlSourceFolder::kMaxMessageBytes) {
                m_owner.publish(m_generation, index, {});
                continue;
            }
            l.index = index;
            l.offset = 0;
            m_engine.start(lane);
            if (fill(lane))
                return true;
            release(lane, {});
        }
    }

    /// Reads the next piece of a lane's file; false on a read error.
    bool fill(int lane)
    {
        Lane &l = m_lanes[lane];
        unsigned char *into = buffer(lane);
        const ssize_t n = readAt(l.fd.get(), into, kChunkBytes, l.offset);
        if (n < 0)
            return false;
        l.rawBytes = std::size_t(n);
        l.offset += std::uint64_t(n);
        l.consumed = 0;
        l.last = l.rawBytes < kChunkBytes;
        if (!l.last) {
            l.blocks = kChunkBytes / Sha256Lanes::kBlockBytes;
        } else {
            const std::size_t whole = l.rawBytes / Sha256Lanes::kBlockBytes;
            const std::size_t tail = l.rawBytes % Sha256Lanes::kBlockBytes;
            l.blocks =
                whole + Sha256Lanes::pad(into + whole * Sha256Lanes::kBlockBytes, tail, l.offset) /
                            Sha256Lanes::kBlockBytes;
        }
        return true;
    }

    /// Hashes as many blocks as every busy lane has, then refills or ends the lanes
    /// that ran out.
    void step()
    {
        std::size_t blocks = SIZE_MAX;
        std::array<const unsigned char *, Sha256Lanes::kLanes> data{};
        for (int lane = 0; lane < Sha256Lanes::kLanes; ++lane) {
            const Lane &l = m_lanes[lane];
            if (l.index < 0)
                continue;
            data[lane] = buffer(lane) + l.consumed * Sha256Lanes::kBlockBytes;
            blocks = std::min(blocks, l.blocks - l.consumed);
        }
        m_engine.compress(data.data(), blocks);
        for (int lane = 0; lane < Sha256Lanes::kLanes; ++lane) {
            Lane &l = m_lanes[lane];
            if (l.index < 0)
                continue;
            l.consumed += blocks;
            if (l.consumed < l.blocks)
                continue;
            if (l.last)
                release(lane, m_engine.digest(lane));
            else if (!fill(lane))
                release(lane, {});
        }
    }

    /// Goes on with a lane's file on one stream, to its end.
    void finishAlone(int lane)
    {
        Lane &l = m_lanes[lane];
        unsigned char *data = buffer(lane);
        const std::size_t done = l.consumed * Sha256Lanes::kBlockBytes;
        if (done > l.rawBytes) {
            // Only the second block of the padding is left.
            std::array<const unsigned char *, Sha256Lanes::kLanes> alone{};
            alone[lane] = data + done;
            m_engine.compress(alone.data(), l.blocks - l.consumed);
            release(lane, m_engine.digest(lane));
            return;
        }
        std::uint32_t state[8];
        m_engine.state(lane, state);
        Sha256Stream stream(state, l.offset - l.rawBytes + done);
        stream.update(data + done, l.rawBytes - done);
        while (!l.last) {
            if (!m_owner.current(m_generation)) {
                release(lane, {});
                return;
            }
            const ssize_t n = readAt(l.fd.get(), data, kChunkBytes, l.offset);
            if (n < 0) {
                release(lane, {});
                return;
            }
            stream.update(data, std::size_t(n));
            l.offset += std::uint64_t(n);
            l.last = n == 0;
        }
        release(lane, stream.finish());
    }

    /// Ends a lane's file: its digest counts only if the file was the same throughout.
    void release(int lane, QByteArray digest)
    {
        Lane &l = m_lanes[lane];
        Hashed hashed;
        struct stat after;
        if (!digest.isNull() && ::fstat(l.fd.get(), &after) == 0 &&
            FileIdentity::of(after).sameAs(l.identity) && l.identity.size == qint64(l.offset)) {
            hashed.digest = std::move(digest);
            hashed.identity = l.identity;
        }
        m_owner.publish(m_generation, l.index, std::move(hashed));
        l = Lane();
    }

    ContentHashAhead &m_owner;
    quint64 m_generation = 0;
    const EmlSourceFolder *m_folder = nullptr;
    Sha256Lanes m_engine;
    std::array<Lane, Sha256Lanes::kLanes> m_lanes;
    std::vector<unsigned char> m_buffers;
};

bool ContentHashAhead::pays()
{
    return Sha256Lanes::available() && !Sha256Lanes::singleStreamIsFast();
}

ContentHashAhead::ContentHashAhead() : m_thread([this] { threadLoop(); }) {}

ContentHashAhead::~ContentHashAhead()
{
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        ++m_generation;
    }
    m_toHasher.notify_all();
    m_toAsker.notify_all();
    m_thread.join();
}

void ContentHashAhead::begin(std::shared_ptr<const EmlSourceFolder> folder,
                             QList<EmlSourceFolder::Entry> entries)
{
    cancel();
    {
        std::lock_guard guard(m_lock);
        m_folder = std::move(folder);
        m_entries = std::move(entries);
    }
    m_toHasher.notify_all();
}

void ContentHashAhead::cancel()
{
    std::map<qsizetype, Hashed> dropped; // freed outside the lock
    std::unique_lock guard(m_lock);
    ++m_generation;
    m_folder.reset();
    m_entries.clear();
    dropped.swap(m_hashed);
    m_nextToStart = 0;
    m_asked = 0;
    m_forgottenBelow = 0;
    m_toAsker.notify_all();
    m_toAsker.wait(guard, [this] { return !m_busy; });
}

QByteArray ContentHashAhead::digest(qsizetype index, const FileIdentity &identity)
{
    std::unique_lock guard(m_lock);
    const quint64 generation = m_generation;
    if (index >= m_asked) {
        m_asked = index + 1;
        if (m_nextToStart < m_asked + kLead / 2)
            m_toHasher.notify_all();
    }
    // What nobody asked for (a file the reader could not read) is dropped as the
    // readers move on. A reader that asks for a dropped one gets none, and does not wait.
    m_forgottenBelow = std::max(m_forgottenBelow, index - kLead);
    while (!m_hashed.empty() && m_hashed.begin()->first < m_forgottenBelow)
        m_hashed.erase(m_hashed.begin());
    if (!identity.isKnown() || index >= m_entries.size() || index < m_forgottenBelow)
        return {};
    m_toAsker.wait(guard, [&] {
        return m_quit || m_generation != generation || m_hashed.count(index) != 0 ||
               index < m_forgottenBelow;
    });
    const auto found = m_hashed.find(index);
    if (found == m_hashed.end())
        return {};
    const Hashed hashed = std::move(found->second);
    m_hashed.erase(found);
    return hashed.identity.sameAs(identity) ? hashed.digest : QByteArray();
}

void ContentHashAhead::threadLoop()
{
    Lanes lanes(*this);
    std::unique_lock guard(m_lock);
    for (;;) {
        m_toHasher.wait(guard, [this] {
            return m_quit || (m_folder && m_nextToStart < m_entries.size() &&
                              m_nextToStart < m_asked + kLead / 2);
        });
        if (m_quit)
            return;
        const quint64 generation = m_generation;
        std::shared_ptr<const EmlSourceFolder> folder = m_folder;
        m_busy = true;
        guard.unlock();
        lanes.run(generation, *folder);
        folder.reset();
        guard.lock();
        m_busy = false;
        m_toAsker.notify_all();
    }
}

qsizetype ContentHashAhead::claim(quint64 generation, EmlSourceFolder::Entry *entry)
{
    std::lock_guard guard(m_lock);
    if (m_generation != generation || m_nextToStart >= m_entries.size() ||
        m_nextToStart >= m_asked + kLead)
        return -1;
    *entry = m_entries.at(m_nextToStart);
    return m_nextToStart++;
}

void ContentHashAhead::publish(quint64 generation, qsizetype index, Hashed hashed)
{
    {
        std::lock_guard guard(m_lock);
        if (m_generation != generation || index < m_forgottenBelow)
            return;
        m_hashed.emplace(index, std::move(hashed));
    }
    m_toAsker.notify_all();
}
