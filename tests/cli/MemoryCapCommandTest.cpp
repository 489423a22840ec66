// The real program under an address-space cap (ulimit -v): an HTML body far too large to
// lay out as text whole, and a message too large for the memory there is. The first is
// stored with the text of its first part and its whole HTML kept; the second fails alone,
// with a line; a rerun fails it again with the same line without reading it, and
// --retry-failed tries it again on purpose. No run dies on either.

#include "support/ProgramRun.h"
#include "support/RunFixture.h"
#include "support/SqlProbe.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Enough for the program and a message of a few tens of megabytes, not for a hundred
// and fifty: the cap the existing oversize test also uses.
constexpr char kMemoryCapKiB[] = "700000";

QStringList convertUnderCap(const QStringList &arguments)
{
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                QStringList{"-c",
                            QStringLiteral("ulimit -v %1; exec \"$0\" convert \"$@\"")
                                .arg(QLatin1String(kMemoryCapKiB)),
                            testsupport::programPath()} +
                    arguments);
    EXPECT_TRUE(shell.waitForFinished(120000));
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit)
        << shell.readAllStandardError().toStdString();
    return QString::fromUtf8(shell.readAllStandardOutput())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

const char kHtmlHeader[] = "From: a@example.com\r\nSubject: %1\r\nMIME-Version: 1.0\r\n"
                           "Content-Type: text/html; charset=utf-8\r\n\r\n";

TEST(MemoryCapTest, HugeHtmlIsShortenedAndAMessageTooLargeFailsAloneAndIsNotRetriedUnasked)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space cap and AddressSanitizer do not mix";
#endif
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Src"));
    runtest::writeMessage(source + QStringLiteral("/a.eml"), 1);
    // 40 MiB of markup: laid out whole, its parsed tree alone would outgrow the cap.
    QFile bomb(source + QStringLiteral("/bomb.eml"));
    ASSERT_TRUE(bomb.open(QIODevice::WriteOnly));
    const QByteArray unit = "<div><b>x</b> y <a href='http://example.com/'>z</a></div>\n";
    bomb.write(QString::fromLatin1(kHtmlHeader).arg(QStringLiteral("bomb")).toLatin1());
    bomb.write(unit.repeated(40 * 1024 * 1024 / unit.size()));
    bomb.close();
    // 150 MiB (sparse, no disk used): its decoded copies do not fit beside each other.
    QFile huge(source + QStringLiteral("/huge.eml"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(QString::fromLatin1(kHtmlHeader).arg(QStringLiteral("huge")).toLatin1());
    ASSERT_TRUE(huge.resize(150 * 1024 * 1024));
    huge.close();
    const QString database = dir.filePath(QStringLiteral("db.nsf"));
    const QString failedLine =
        QStringLiteral("Could not convert %1/huge.eml: not enough memory to convert it.")
            .arg(source);

    const QStringList first = convertUnderCap({source, "--into", database});
    EXPECT_TRUE(first.contains(
        QStringLiteral(
            "%1/bomb.eml: the HTML body is 40.0 MiB, too long to be converted whole: the text is "
            "made from its first 4 MiB, and the whole HTML is kept as the attachment "
            "\"Body.html\".")
            .arg(source)))
        << first.join('\n').toStdString();
    EXPECT_TRUE(first.contains(failedLine)) << first.join('\n').toStdString();
    EXPECT_TRUE(
        first.contains(QStringLiteral("Saved 2 messages (1 with warnings), 1 failed, 0 skipped.")));
    EXPECT_EQ(testsupport::queryInt(database, "SELECT size > 39 * 1024 * 1024 FROM attachments"
                                              " WHERE name = 'Body.html'"),
              1);

    const QStringList rerun = convertUnderCap({source, "--into", database});
    EXPECT_TRUE(rerun.contains(failedLine)) << rerun.join('\n').toStdString();
    EXPECT_TRUE(rerun.contains(QStringLiteral("%1/huge.eml was not tried again: an earlier run "
                                              "ran out of memory on it (--retry-failed tries it).")
                                   .arg(source)));
    EXPECT_TRUE(rerun.contains(
        QStringLiteral("Saved 0 messages, 2 already present, 1 failed, 0 skipped.")));

    const QStringList retry = convertUnderCap({source, "--into", database, "--retry-failed"});
    EXPECT_TRUE(
        retry.contains(QStringLiteral("Trying again 1 file or folder that failed before.")));
    EXPECT_TRUE(retry.contains(failedLine)) << retry.join('\n').toStdString();
    EXPECT_FALSE(retry.filter(QStringLiteral("was not tried again")).size());
}

} // namespace
