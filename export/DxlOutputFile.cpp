#include "export/DxlOutputFile.h"

#include <openssl/evp.h>

// Every byte of an export is hashed for its manifest: the system's crypto library uses the
// processor's SHA instructions where it has them, several times Qt's portable code.
struct DxlOutputFile::Hash {
    Hash() : context(EVP_MD_CTX_new()) { reset(); }
    ~Hash() { EVP_MD_CTX_free(context); }
    Hash(const Hash &) = delete;
    Hash &operator=(const Hash &) = delete;
    void reset() { EVP_DigestInit_ex(context, EVP_sha256(), nullptr); }
    void add(const char *data, qsizetype bytes)
    {
        EVP_DigestUpdate(context, data, static_cast<size_t>(bytes));
    }
    QByteArray hex()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context, digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex();
    }
    EVP_MD_CTX *context;
};

DxlOutputFile::DxlOutputFile(const QString &path)
    : m_path(path), m_file(path), m_hash(std::make_unique<Hash>())
{
}

DxlOutputFile::~DxlOutputFile()
{
    stopThread();
    if (m_file.isOpen())
        discard();
}

bool DxlOutputFile::open()
{
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(m_file.errorString());
        return false;
    }
    m_buffer.reserve(kBufferBytes);
    m_thread = std::thread([this] { writerLoop(); });
    return true;
}

QString DxlOutputFile::error() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
}

void DxlOutputFile::fail(const QString &reason)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (m_error.isEmpty())
        m_error = reason;
    m_failed = true;
}

void DxlOutputFile::write(QByteArrayView bytes)
{
    if (failed())
        return;
    m_bytes += bytes.size();
    m_buffer.append(bytes);
    if (m_buffer.size() >= kBufferBytes)
        handOff();
}

void DxlOutputFile::handOff()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_waiting.size() < kMaxWaiting || m_stop; });
    m_waiting.push_back(std::move(m_buffer));
    if (!m_spare.empty()) {
        m_buffer = std::move(m_spare.front());
        m_spare.pop_front();
    } else {
        m_buffer = QByteArray();
        m_buffer.reserve(kBufferBytes);
    }
    lock.unlock();
    m_changed.notify_all();
}

void DxlOutputFile::writerLoop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return !m_waiting.empty() || m_stop; });
        if (m_waiting.empty())
            return; // stopped with nothing left
        QByteArray buffer = std::move(m_waiting.front());
        m_waiting.pop_front();
        m_busy = true;
        lock.unlock();
        if (!failed())
            writeOut(buffer);
        buffer.resize(0); // keeps its memory for the next megabyte
        lock.lock();
        m_busy = false;
        m_spare.push_back(std::move(buffer));
        m_changed.notify_all();
    }
}

void DxlOutputFile::writeOut(const QByteArray &buffer)
{
    m_hash->add(buffer.constData(), buffer.size());
    if (m_file.write(buffer) != buffer.size())
        fail(m_file.errorString());
}

void DxlOutputFile::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return (m_waiting.empty() && !m_busy) || !m_thread.joinable(); });
}

void DxlOutputFile::stopThread()
{
    if (!m_thread.joinable())
        return;
    drain();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DxlOutputFile::rollback(qint64 mark)
{
    if (failed() || mark >= m_bytes)
        return;
    drain();
    const qint64 onDisk = m_bytes - m_buffer.size();
    if (mark >= onDisk) {
        m_buffer.truncate(mark - onDisk);
    } else {
        m_buffer.resize(0);
        if (!m_file.resize(mark) || !m_file.seek(mark) || !rehash(mark))
            fail(m_file.errorString());
    }
    m_bytes = mark;
}

bool DxlOutputFile::rehash(qint64 bytes)
{
    m_hash->reset();
    if (!m_file.seek(0))
        return false;
    QByteArray chunk;
    for (qint64 done = 0; done < bytes;) {
        chunk = m_file.read(std::min<qint64>(kBufferBytes, bytes - done));
        if (chunk.isEmpty())
            return false;
        m_hash->add(chunk.constData(), chunk.size());
        done += chunk.size();
    }
    return m_file.seek(bytes);
}

bool DxlOutputFile::finish()
{
    stopThread();
    if (!failed() && !m_buffer.isEmpty())
        writeOut(m_buffer);
    m_buffer.resize(0);
    if (!failed() && !m_file.flush())
        fail(m_file.errorString());
    m_file.close();
    m_digest = m_hash->hex();
    return !failed();
}

void DxlOutputFile::discard()
{
    stopThread();
    m_buffer.clear();
    m_file.close();
    QFile::remove(m_path);
}
