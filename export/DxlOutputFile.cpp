#include "export/DxlOutputFile.h"

#include <QCryptographicHash>

DxlOutputFile::DxlOutputFile(const QString &path) : m_path(path), m_file(path) {}

DxlOutputFile::~DxlOutputFile()
{
    if (m_file.isOpen())
        discard();
}

bool DxlOutputFile::open()
{
    if (!m_file.open(QIODevice::ReadWrite | QIODevice::Truncate)) {
        m_error = m_file.errorString();
        return false;
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

void DxlOutputFile::write(QByteArrayView bytes)
{
    if (failed())
        return;
    m_bytes += bytes.size();
    m_buffer.append(bytes);
    if (m_buffer.size() >= kBufferBytes)
        flush();
}

void DxlOutputFile::flush()
{
    if (failed() || m_buffer.isEmpty())
        return;
    if (m_file.write(m_buffer) != m_buffer.size())
        m_error = m_file.errorString();
    m_buffer.clear();
}

void DxlOutputFile::rollback(qint64 mark)
{
    if (failed() || mark >= m_bytes)
        return;
    const qint64 onDisk = m_bytes - m_buffer.size();
    if (mark >= onDisk) {
        m_buffer.truncate(mark - onDisk);
    } else {
        m_buffer.clear();
        if (!m_file.resize(mark) || !m_file.seek(mark))
            m_error = m_file.errorString();
    }
    m_bytes = mark;
}

bool DxlOutputFile::finish()
{
    flush();
    if (!failed() && !m_file.flush())
        m_error = m_file.errorString();
    if (!failed()) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (m_file.seek(0) && hash.addData(&m_file))
            m_digest = hash.result().toHex();
        else
            m_error = m_file.errorString();
    }
    m_file.close();
    return !failed();
}

void DxlOutputFile::discard()
{
    m_buffer.clear();
    m_file.close();
    QFile::remove(m_path);
}
