/*
 * Makes small numbered messages for conversion tests and reads back what a run left in a database.
 * message() and savingLine() take the same number, so a test can work out the log line for a
 * message it wrote. Each database reader takes a fresh inspection of the file as JSON and picks
 * one part of it, so nothing is kept between calls. A separate helper runs a test body on a thread
 * that file permissions bind.
 */
#include "support/RunFixture.h"

#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

#include <thread>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace runtest {

QString templateFolder()
{
    return QStringLiteral(EML2NSF_BINARY_DIR "/bin");
}

QByteArray message(int n)
{
    return QStringLiteral("From: Sender %1 <s%1@example.com>\r\n"
                          "To: someone@example.com\r\n"
                          "Subject: Message %1\r\n"
                          "Date: Tue, 15 Mar 2011 10:00:00 +0000\r\n"
                          "\r\n"
                          "Body of message %1.\r\n")
        .arg(n)
        .toUtf8();
}

QString savingLine(int n)
{
    return QStringLiteral("Message %1[Sender %1 <s%1@example.com>]  is saving....").arg(n);
}

void writeMessage(const QString &path, int n)
{
    testsupport::writeFile(path, message(n));
}

namespace {
bool inspect(const QString &path, QJsonObject *out)
{
    return NsfInspect(path, out) == LNNOERROR;
}
} // namespace

QMap<QString, int> folderCounts(const QString &databasePath)
{
    QMap<QString, int> counts;
    QJsonObject inspection;
    if (!inspect(databasePath, &inspection))
        return counts;
    for (const auto &value : inspection.value(QLatin1String("folders")).toArray()) {
        const QJsonObject folder = value.toObject();
        const QString name = folder.value(QLatin1String("name")).toString();
        const int documents = int(folder.value(QLatin1String("documents")).toArray().size());
        // "($Inbox)" with no documents is skipped but with two is kept; an empty folder of any
        // other name stays, with count 0.
        if (documents == 0 && name.startsWith(QLatin1String("($")))
            continue; // the template's own folders
        counts.insert(name, documents);
    }
    return counts;
}

int documentCount(const QString &databasePath)
{
    QJsonObject inspection;
    if (!inspect(databasePath, &inspection))
        return -1;
    return int(inspection.value(QLatin1String("documents")).toArray().size());
}

QString databaseTitle(const QString &databasePath)
{
    QJsonObject inspection;
    if (!inspect(databasePath, &inspection))
        return {};
    return inspection.value(QLatin1String("title")).toString();
}

bool runWithoutPermissionOverride(const std::function<void()> &body)
{
    bool dropped = false;
    std::thread worker([&] {
        if (::geteuid() == 0) {
            // Capabilities belong to a thread: dropping these two from this thread's
            // effective set makes file modes bind here (and in threads it starts),
            // while the rest of the test program keeps them.
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
            if (::syscall(SYS_capget, &header, data) != 0)
                return;
            // Both capabilities have numbers below 32, so their bits are in the first of the two
            // words. The sets were read first so that the rest is written back unchanged.
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            if (::syscall(SYS_capset, &header, data) != 0)
                return;
        }
        // Reached by non-root users too, whom file modes bind already. The early returns above
        // leave it false, and the body does not run.
        dropped = true;
        body();
    });
    worker.join();
    return dropped;
}

} // namespace runtest
