// A file replaced whole: a write that fails part-way leaves the old file and nothing beside.

#include "support/TestSupport.h"

#include "store/ReplacingFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

namespace {

/// Files may grow to `bytes` while it lives; a write beyond fails with EFBIG instead
/// of ending the process.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit cap{bytes, m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &cap) == 0;
    }
    ~FileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_set = false;
};

TEST(ReplacingFileTest, AWriteThatFailsLeavesTheOldFileAndNoPartBeside)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("log.txt"));
    testsupport::writeFile(target, "the old log");
    QString error;
    {
        const FileSizeCap cap(4096);
        ASSERT_TRUE(cap.isSet());
        error = writeReplacingFile(target, QByteArray(1 << 20, 'n'));
    }
    EXPECT_TRUE(error.contains(QStringLiteral("too large"), Qt::CaseInsensitive))
        << error.toStdString();
    EXPECT_EQ(testsupport::readFile(target), QByteArray("the old log"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("log.txt")});

    EXPECT_TRUE(writeReplacingFile(target, "the new log").isEmpty());
    EXPECT_EQ(testsupport::readFile(target), QByteArray("the new log"));
}

} // namespace
