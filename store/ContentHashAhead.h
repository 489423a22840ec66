#pragma once

#include "store/EmlSourceFolder.h"
#include "store/FileIdentity.h"
#include "store/Sha256Lanes.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

/// @short Hashes the message files of a folder on a thread of its own, ahead of the
/// threads that read and parse them, several files at a time (Sha256Lanes).
///
/// The files are read a second time for this, in pieces, which costs far less than
/// hashing each on one stream where the processor has no SHA instructions. A reader
/// asks for the digest of the file it read and gets it only if the file was the same
/// (FileIdentity) when it was hashed and when it was read; otherwise it hashes its own
/// bytes, so a digest always belongs to the bytes the reader holds.
class ContentHashAhead {
public:
    /// Whether hashing ahead is faster here than hashing each message as it is read.
    static bool pays();

    /// Files started at most this far beyond the last one asked for; once there, it
    /// starts again at half the distance, so that the lanes start full.
    static constexpr qsizetype kLead = 1024;
    /// Bytes of one file read at a time, for each lane.
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    /// With no file left to start, lanes this few go on one stream each, faster than
    /// a vector that is mostly idle.
    static constexpr int kFewLanes = Sha256Lanes::kLanes / 4;

    ContentHashAhead();
    ~ContentHashAhead();
    ContentHashAhead(const ContentHashAhead &) = delete;
    ContentHashAhead &operator=(const ContentHashAhead &) = delete;

    /// Starts on the entries of one folder, in the given order; drops the last folder.
    void begin(std::shared_ptr<const EmlSourceFolder> folder,
               QList<EmlSourceFolder::Entry> entries);
    /// Drops the current folder. Returns once the thread no longer reads from it.
    void cancel();

    /// The SHA-256 of entry `index` if its file was hashed as `identity` shows it;
    /// waits while it is hashed. Null when it was not (the file changed, or could not
    /// be read here): the caller hashes the bytes it read.
    QByteArray digest(qsizetype index, const FileIdentity &identity);

private:
    struct Hashed {
        QByteArray digest;
        FileIdentity identity;
    };
    class Lanes;

    void threadLoop();
    /// The next entry to start, if the lead allows; -1 otherwise.
    qsizetype claim(quint64 generation, EmlSourceFolder::Entry *entry);
    void publish(quint64 generation, qsizetype index, Hashed hashed);
    bool current(quint64 generation) const { return m_generation.load() == generation; }

    std::mutex m_lock;
    std::condition_variable m_toHasher; ///< work, or quit
    std::condition_variable m_toAsker;  ///< a digest is ready, the folder dropped, or idle
    std::shared_ptr<const EmlSourceFolder> m_folder;
    QList<EmlSourceFolder::Entry> m_entries;
    std::map<qsizetype, Hashed> m_hashed;
    qsizetype m_nextToStart = 0;
    qsizetype m_asked = 0; ///< one beyond the highest index asked for
    /// Digests below this index are dropped: the readers have moved far beyond them.
    qsizetype m_forgottenBelow = 0;
    std::atomic<quint64> m_generation{0};
    bool m_busy = false; ///< the thread works on the current folder
    bool m_quit = false;
    std::thread m_thread;
};
