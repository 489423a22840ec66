// One conversion writes into a database at a time, whoever and wherever the other is: a
// writer in another network namespace holds the file off, and another user who may only
// read it holds nothing.

#include "support/RunFixture.h"

#include "notes/LNDatabase.h"
#include "notes/LNNotesSession.h"
#include "notes/NsfWriterLock_p.h"
#include "support/ProgramRun.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// A child process that holds what `hold` takes and waits to be killed. `hold` runs in
/// the child and returns its one-letter answer: 'o' when it holds, or why not.
class Holder {
public:
    template <typename Hold> explicit Holder(Hold hold)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            const char answer = hold();
            (void)!::write(ready[1], &answer, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        if (m_pid < 0 || ::read(ready[0], &m_answer, 1) != 1)
            m_answer = '?';
        ::close(ready[0]);
    }
    ~Holder()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    char answer() const { return m_answer; }

private:
    pid_t m_pid = -1;
    char m_answer = '?';
};

class WriterLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        runtest::writeMessage(m_source + QStringLiteral("/Inbox/1.eml"), 1);
        ASSERT_EQ(convert().exitCode, 0);
        runtest::writeMessage(m_source + QStringLiteral("/Inbox/2.eml"), 2);
    }
    testsupport::ProgramOutput convert() const
    {
        return testsupport::runProgram({"convert", m_source, "--into", m_database});
    }

    QTemporaryDir m_dir;
    const QString m_source = m_dir.filePath(QStringLiteral("Mail"));
    const QString m_database = m_dir.filePath(QStringLiteral("mail.nsf"));
};

TEST_F(WriterLockTest, AWriterInAnotherNetworkNamespaceHoldsTheFileOff)
{
    const QString database = m_database;
    std::optional<Holder> writer;
    writer.emplace([&database]() -> char {
        if (::unshare(CLONE_NEWNET) != 0)
            return 'n';
        // Kept open until the child is killed.
        static LNNotesSession session;
        static LNDatabase held;
        return session.GetDatabase(LNString(database), &held) == LNNOERROR &&
                       held.Open() == LNNOERROR
                   ? 'o'
                   : 'e';
    });
    if (writer->answer() == 'n')
        GTEST_SKIP() << "a network namespace of its own is not permitted here";
    ASSERT_EQ(writer->answer(), 'o');
    const QString log = database + QStringLiteral("-wal");
    const QByteArray before = testsupport::readFile(database) + testsupport::readFile(log);

    const testsupport::ProgramOutput refused = convert();

    EXPECT_EQ(refused.exitCode, 1) << refused.out.toStdString();
    EXPECT_TRUE(refused.lines().contains(
        QStringLiteral("Database not opened. %1 is in use by another conversion.").arg(database)))
        << refused.out.toStdString();
    // The refused run wrote nothing.
    EXPECT_EQ(testsupport::readFile(database) + testsupport::readFile(log), before);

    writer.reset(); // the holder ends, and its lock with it
    const testsupport::ProgramOutput after = convert();
    EXPECT_EQ(after.exitCode, 0) << after.out.toStdString();
    EXPECT_EQ(runtest::documentCount(database), 2);
}

TEST_F(WriterLockTest, AUserWhoMayOnlyReadTheFileCannotHoldARunOff)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as another user";
    constexpr uid_t kNobody = 65534;
    // The other user may reach and read the database, not write it.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(m_database).constData(), 0644), 0);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(m_database).constData(), &st), 0);
    const QByteArray path = QFile::encodeName(m_database);

    // Everything that user can take: a read lock on the writers' byte, an flock, and
    // the name of the socket an older writer lock bound.
    Holder other([&path, &st]() -> char {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            return 'u';
        if (::open(path.constData(), O_RDWR) >= 0)
            return 'w'; // it could write after all: the test proves nothing
        const int fd = ::open(path.constData(), O_RDONLY);
        if (fd < 0)
            return 'r';
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = NsfWriterLock::kFirstByte;
        lock.l_len = 1;
        if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            return 'l';
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        char name[sizeof address.sun_path - 1];
        const int length = std::snprintf(name, sizeof name, "eml2nsf-writer-%llx-%llx",
                                         static_cast<unsigned long long>(st.st_dev),
                                         static_cast<unsigned long long>(st.st_ino));
        std::memcpy(address.sun_path + 1, name, std::size_t(length));
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        (void)::bind(sock, reinterpret_cast<const sockaddr *>(&address),
                     socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(length)));
        return 'o';
    });
    ASSERT_EQ(other.answer(), 'o');

    const testsupport::ProgramOutput run = convert();

    EXPECT_EQ(run.exitCode, 0) << run.out.toStdString();
    EXPECT_TRUE(run.lines().contains(QStringLiteral("Saved 1 message, 1 already present, 0 "
                                                    "failed, 0 skipped.")))
        << run.out.toStdString();
    EXPECT_EQ(runtest::documentCount(m_database), 2);
}

} // namespace
