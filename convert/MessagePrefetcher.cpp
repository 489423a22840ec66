#include "convert/MessagePrefetcher.h"

#include "convert/CEmlConverter.h"
#include "convert/MemoDraft.h"
#include "convert/OutOfMemory.h"
#include "store/ContentHash.h"

#include <exception>
#include <malloc.h>

MessagePrefetcher::MessagePrefetcher(const CEmlConverter &engine, int depth)
    : m_engine(engine),
      m_hashAhead(depth > 0 && ContentHashAhead::pays() ? std::make_unique<ContentHashAhead>()
                                                        : nullptr),
      m_readAhead({depth > 0 ? kParsers : 0, depth, kReadAheadBytes, kLargeMessageBytes})
{
}

void MessagePrefetcher::begin(std::shared_ptr<const EmlSourceFolder> folder,
                              QList<EmlSourceFolder::Entry> entries, QSet<QByteArray> knownHashes)
{
    const qsizetype count = entries.size();
    cancel();
    if (m_hashAhead)
        m_hashAhead->begin(folder, entries);
    m_readAhead.begin(count, [this, folder = std::move(folder), entries = std::move(entries),
                              known = std::move(knownHashes)](qsizetype index, int,
                                                              ReadAhead<Prepared>::Gate &gate) {
        // A large file waits for its turn before it is read, not after: a second and a
        // third large one read while the first is parsed and stored held their bytes
        // all that time. Once it has its turn, the heaps hand back the pages they keep
        // free: over a long run each thread's heap keeps the most it ever held, and that
        // came on top of the large message's own bytes at the run's peak.
        bool admitted = true;
        QByteArray bytes;
        Prepared prepared = read(*folder, entries.at(index), index, &bytes, [&](qint64 size) {
            admitted = gate.admit(size);
            if (admitted && size >= kLargeMessageBytes)
                ::malloc_trim(0);
            return admitted;
        });
        if (admitted && prepared.read == EmlSourceFolder::ReadResult::Read) {
            if (known.contains(prepared.sha256))
                prepared.knownBytes = true;
            else
                build(prepared, bytes);
        }
        return prepared;
    });
}

void MessagePrefetcher::buildNow(const EmlSourceFolder &folder, Prepared &prepared) const
{
    QByteArray bytes;
    prepared.knownBytes = false;
    prepared.read = folder.read(prepared.entry, &bytes, &prepared.readError, &prepared.mtimeMs);
    if (prepared.read != EmlSourceFolder::ReadResult::Read)
        return;
    prepared.size = bytes.size();
    prepared.sha256 = contentSha256(bytes);
    build(prepared, bytes);
}

std::optional<MessagePrefetcher::Prepared> MessagePrefetcher::take()
{
    return m_readAhead.take();
}

void MessagePrefetcher::release(Prepared &&done)
{
    m_readAhead.release(std::move(done));
}

void MessagePrefetcher::cancel()
{
    if (m_hashAhead)
        m_hashAhead->cancel(); // a reader waiting for a digest goes on with its own
    m_readAhead.cancel();
}

MessagePrefetcher::Prepared MessagePrefetcher::read(const EmlSourceFolder &folder,
                                                    const EmlSourceFolder::Entry &entry,
                                                    qsizetype index, QByteArray *bytes,
                                                    const std::function<bool(qint64)> &admit)
{
    Prepared prepared;
    prepared.entry = entry;
    FileIdentity identity;
    prepared.read = folder.read(entry, bytes, &prepared.readError, &prepared.mtimeMs,
                                m_hashAhead ? &identity : nullptr, admit);
    if (prepared.read == EmlSourceFolder::ReadResult::Read) {
        prepared.size = bytes->size();
        if (m_hashAhead)
            prepared.sha256 = m_hashAhead->digest(index, identity);
        // Otherwise hashed here, on the reading thread, while the bytes are in the cache.
        if (prepared.sha256.isNull())
            prepared.sha256 = contentSha256(*bytes);
    }
    return prepared;
}

void MessagePrefetcher::build(Prepared &prepared, const QByteArray &bytes) const
{
    try {
        prepared.draft = m_engine.BuildMemo(bytes);
        if (!prepared.draft)
            prepared.buildError = QStringLiteral("the message could not be parsed");
    } catch (const std::bad_alloc &) {
        // More than there is for one huge message: that message fails, the run goes on.
        prepared.draft.reset();
        prepared.buildError = QString::fromLatin1(kOutOfMemoryReason);
    } catch (const std::exception &e) {
        // Out of memory on a huge message, say: that message fails, the run goes on.
        prepared.buildError = QStringLiteral("the message could not be parsed (%1)")
                                  .arg(QString::fromLocal8Bit(e.what()));
    }
}
