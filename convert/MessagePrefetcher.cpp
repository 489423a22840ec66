#include "convert/MessagePrefetcher.h"

#include "convert/CEmlConverter.h"
#include "convert/MemoDraft.h"

#include <algorithm>
#include <exception>

MessagePrefetcher::MessagePrefetcher(const CEmlConverter &engine, int depth)
    : m_engine(engine), m_depth(depth > 0 ? depth : 0)
{
    if (m_depth > 0)
        m_thread = std::thread([this] { threadLoop(); });
}

MessagePrefetcher::~MessagePrefetcher()
{
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        ++m_generation;
    }
    m_toReader.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void MessagePrefetcher::begin(std::shared_ptr<const EmlSourceFolder> folder,
                              QList<EmlSourceFolder::Entry> entries)
{
    cancel();
    {
        std::lock_guard guard(m_lock);
        m_folder = std::move(folder);
        m_entries = std::move(entries);
    }
    m_toReader.notify_one();
}

void MessagePrefetcher::cancel()
{
    std::deque<Prepared> dropped; // freed outside the lock
    {
        std::unique_lock guard(m_lock);
        ++m_generation;
        m_folder.reset();
        m_entries.clear();
        dropped.swap(m_ready);
        m_readyBytes = 0;
        m_heldBytes = 0;
        m_nextToPrepare = 0;
        m_nextToTake = 0;
        guard.unlock();
        m_toReader.notify_one(); // a reader waiting to parse a large message gives up
        guard.lock();
        m_toTaker.wait(guard, [this] { return !m_busy; });
    }
}

std::optional<MessagePrefetcher::Prepared> MessagePrefetcher::take()
{
    std::unique_lock guard(m_lock);
    m_heldBytes = 0; // the caller is done with the previous message
    if (!m_folder || m_nextToTake >= m_entries.size())
        return std::nullopt;
    if (m_depth == 0) {
        const EmlSourceFolder::Entry entry = m_entries.at(m_nextToTake++);
        return prepare(*m_folder, entry);
    }
    if (m_ready.empty()) {
        guard.unlock();
        m_toReader.notify_one(); // the bytes held are free again
        guard.lock();
        m_toTaker.wait(guard, [this] { return !m_ready.empty(); });
    }
    Prepared next = std::move(m_ready.front());
    m_ready.pop_front();
    m_readyBytes -= next.size;
    m_heldBytes = next.size;
    ++m_nextToTake;
    guard.unlock();
    m_toReader.notify_one(); // room for one more
    return next;
}

void MessagePrefetcher::release(Prepared &&done)
{
    if (m_depth == 0)
        return; // there is no other thread: `done` is freed here
    {
        std::lock_guard guard(m_lock);
        m_heldBytes = 0;
        m_spent.push_back(std::move(done));
    }
    m_toReader.notify_one();
}

bool MessagePrefetcher::largeInFlight() const
{
    return m_heldBytes >= kLargeMessageBytes
           || std::any_of(m_ready.begin(), m_ready.end(),
                          [](const Prepared &p) { return p.size >= kLargeMessageBytes; });
}

bool MessagePrefetcher::mayStartNext() const
{
    // With nothing in flight any message may start, however large.
    return m_folder && m_nextToPrepare < m_entries.size() && m_ready.size() < std::size_t(m_depth)
           && m_readyBytes + m_heldBytes < kReadAheadBytes;
}

void MessagePrefetcher::threadLoop()
{
    std::unique_lock guard(m_lock);
    auto freeSpent = [&] {
        std::vector<Prepared> spent;
        spent.swap(m_spent);
        guard.unlock();
        spent.clear();
        guard.lock();
    };
    for (;;) {
        m_toReader.wait(guard, [this] { return m_quit || !m_spent.empty() || mayStartNext(); });
        if (!m_spent.empty()) {
            freeSpent();
            continue;
        }
        if (m_quit)
            return;
        const quint64 generation = m_generation;
        const std::shared_ptr<const EmlSourceFolder> folder = m_folder;
        const EmlSourceFolder::Entry entry = m_entries.at(m_nextToPrepare++);
        m_busy = true;
        guard.unlock();
        {
            QByteArray bytes;
            Prepared prepared = read(*folder, entry, &bytes);
            if (prepared.size >= kLargeMessageBytes) {
                // Parsed only while no other large message is in flight: its parsed
                // form is several times its size.
                guard.lock();
                for (;;) {
                    m_toReader.wait(guard, [&] {
                        return m_quit || generation != m_generation || !m_spent.empty() || !largeInFlight();
                    });
                    if (!m_spent.empty() && generation == m_generation && !m_quit && largeInFlight()) {
                        freeSpent();
                        continue;
                    }
                    break;
                }
                const bool stale = m_quit || generation != m_generation;
                guard.unlock();
                if (!stale)
                    build(prepared, bytes);
            } else if (prepared.read == EmlSourceFolder::ReadResult::Read) {
                build(prepared, bytes);
            }
            bytes = QByteArray();
            guard.lock();
            m_busy = false;
            if (generation == m_generation) {
                m_readyBytes += prepared.size;
                m_ready.push_back(std::move(prepared));
            }
            guard.unlock();
            m_toTaker.notify_one();
            // A message of a folder cancelled meanwhile is freed here, unlocked.
        }
        guard.lock();
    }
}

MessagePrefetcher::Prepared MessagePrefetcher::read(const EmlSourceFolder &folder,
                                                    const EmlSourceFolder::Entry &entry, QByteArray *bytes)
{
    Prepared prepared;
    prepared.entry = entry;
    prepared.read = folder.read(entry, bytes, &prepared.readError);
    if (prepared.read == EmlSourceFolder::ReadResult::Read)
        prepared.size = bytes->size();
    return prepared;
}

void MessagePrefetcher::build(Prepared &prepared, const QByteArray &bytes) const
{
    try {
        prepared.draft = m_engine.BuildMemo(bytes);
        if (!prepared.draft)
            prepared.buildError = QStringLiteral("the message could not be parsed");
    } catch (const std::exception &e) {
        // Out of memory on a huge message, say: that message fails, the run goes on.
        prepared.buildError = QStringLiteral("the message could not be parsed (%1)")
                                  .arg(QString::fromLocal8Bit(e.what()));
    }
}

MessagePrefetcher::Prepared MessagePrefetcher::prepare(const EmlSourceFolder &folder,
                                                       const EmlSourceFolder::Entry &entry) const
{
    QByteArray bytes;
    Prepared prepared = read(folder, entry, &bytes);
    if (prepared.read == EmlSourceFolder::ReadResult::Read)
        build(prepared, bytes);
    return prepared;
}
