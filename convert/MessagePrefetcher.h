#pragma once

#include "store/ContentHashAhead.h"
#include "store/EmlSourceFolder.h"
#include "store/ReadAhead.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class CEmlConverter;
struct MemoDraft;

/// @short Reads and parses the next messages of a folder on threads of its own while
/// the caller stores the last one, handing them out strictly in the folder's order.
///
/// At most `depth` parsed messages wait to be taken, no new one is started while the
/// ordinary ones in flight (waiting, or taken and not yet done with) came from
/// kReadAheadBytes of files or more, and large messages (of kLargeMessageBytes or more)
/// are read, parsed or held together only while their files add up to no more than the
/// largest one so far: once a 5 MiB message went alone, two of 2 MiB may be parsed
/// and stored side by side, but never one beside it. So memory stays flat however
/// large the folder and however its large messages fall. With depth 0 there is no
/// thread: each message is prepared on the caller's thread when it is taken.
class MessagePrefetcher {
public:
    /// One entry of the folder, read and parsed (or the reason why not).
    struct Prepared {
        EmlSourceFolder::Entry entry;
        EmlSourceFolder::ReadResult read = EmlSourceFolder::ReadResult::Failed;
        QString readError;                ///< when read is Failed
        qint64 size = 0;                  ///< bytes read
        qint64 mtimeMs = 0;               ///< the file's modification time when read
        QByteArray sha256;                ///< of the bytes read
        std::shared_ptr<MemoDraft> draft; ///< when read; null if parsing failed or was skipped
        /// Not parsed: its bytes are among those the caller said it holds already.
        bool knownBytes = false;
        QString buildError; ///< when parsing failed
    };

    /// Deep enough that the uneven times of single messages even out between the threads:
    /// small messages are quick to parse, and with only a few of them ahead a parser
    /// that was held up leaves the writer waiting. kReadAheadBytes bounds larger ones.
    static constexpr int kDefaultDepth = 32;
    /// Threads that read and parse.
    static constexpr int kParsers = 2;
    /// Bytes of ordinary message files in flight beyond which nothing more is read ahead:
    /// with 32 places, 3 MiB keeps the peak where eight places and 4 MiB had it.
    static constexpr qint64 kReadAheadBytes = 3 * 1024 * 1024;
    /// A message file this large waits for room among the large ones in flight.
    static constexpr qint64 kLargeMessageBytes = 1024 * 1024;

    /// `engine` must outlive the prefetcher; only its pure BuildMemo is called here.
    MessagePrefetcher(const CEmlConverter &engine, int depth = kDefaultDepth);
    MessagePrefetcher(const MessagePrefetcher &) = delete;
    MessagePrefetcher &operator=(const MessagePrefetcher &) = delete;

    /// Starts on the entries of one folder, in the given order. Whatever was left of
    /// the previous folder is dropped first.
    /// A message whose SHA-256 is in `knownHashes` is read and hashed but not parsed
    /// (knownBytes): a run into a database that holds most of the folder already then
    /// costs little more than reading it.
    void begin(std::shared_ptr<const EmlSourceFolder> folder, QList<EmlSourceFolder::Entry> entries,
               QSet<QByteArray> knownHashes = {});
    /// Parses a message on the caller's thread; for one taken with knownBytes that the
    /// caller wants after all. Reads the file again.
    void buildNow(const EmlSourceFolder &folder, Prepared &prepared) const;
    /// The next entry, prepared; none after the last one. Waits while it is prepared.
    /// Calling it again says the caller is done with the previous one.
    std::optional<Prepared> take();
    /// Hands a message back once the caller is done with it. It is freed on the reading
    /// thread, whose memory it is, so the two threads do not contend for one heap.
    void release(Prepared &&done);
    /// Drops what is left of the current folder. Returns once the thread no longer
    /// works on it, so the folder may then be closed.
    void cancel();

private:
    /// Reads entry `index` once `admit` lets it; the bytes stay in `bytes` for build().
    Prepared read(const EmlSourceFolder &folder, const EmlSourceFolder::Entry &entry,
                  qsizetype index, QByteArray *bytes, const std::function<bool(qint64)> &admit);
    void build(Prepared &prepared, const QByteArray &bytes) const;

    const CEmlConverter &m_engine;
    /// Where it pays, the messages' hashes are made ahead, many at once; declared
    /// first so that the reading threads, which ask it, end before it.
    std::unique_ptr<ContentHashAhead> m_hashAhead;
    ReadAhead<Prepared> m_readAhead;
};
