#include "store/TempWorkFolder.h"

#include "support/StoreTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

// The mask drops the file type bits and keeps the permissions with the set-id and sticky bits. A
// missing path gives 0, which matches none of the modes expected here.
mode_t modeOf(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

TEST(TempWorkFolder, CreatedPrivateInsideTheChosenFolder)
{
    ScratchTree t;
    // With and without a trailing slash the result must be the same path, with a single slash at
    // the join. The second round also finds the folder already made by the first and must accept
    // it.
    for (const QString &base : {t.root(), t.root() + QLatin1Char('/')}) {
        QString error;
        const QString work = GetTempWorkFolder(base, &error);
        EXPECT_EQ(work, t.root() + QStringLiteral("/OrvoNSFRecTmpv1/")) << error.toStdString();
        EXPECT_EQ(modeOf(t.bytes("OrvoNSFRecTmpv1")), mode_t(0700));
    }
    // An existing folder of ours that others could write into is closed again.
    ::chmod(t.bytes("OrvoNSFRecTmpv1").constData(), 0777);
    EXPECT_FALSE(GetTempWorkFolder(t.root()).isEmpty());
    EXPECT_EQ(modeOf(t.bytes("OrvoNSFRecTmpv1")), mode_t(0700));
}

TEST(TempWorkFolder, EmptyChoiceMeansTheSystemTemporaryFolder)
{
    ScratchTree t;
    const QByteArray saved = qgetenv("TMPDIR");
    // The variable belongs to the whole process, so both calls run while it points at the scratch
    // tree, and the saved value goes back before the results are checked.
    qputenv("TMPDIR", t.rootBytes());
    const QString work = GetTempWorkFolder(QString());
    const bool cleaned = CleanTempWorkFolder(QString());
    qputenv("TMPDIR", saved);
    EXPECT_EQ(work, t.root() + QStringLiteral("/OrvoNSFRecTmpv1/"));
    EXPECT_TRUE(cleaned);
    EXPECT_FALSE(exists(t.bytes("OrvoNSFRecTmpv1")));
}

TEST(TempWorkFolder, CleanRemovesNestedAndReadOnlyContent)
{
    ScratchTree t;
    ASSERT_FALSE(GetTempWorkFolder(t.root()).isEmpty());
    t.write("OrvoNSFRecTmpv1/a.mht", "x");
    t.write("OrvoNSFRecTmpv1/sub/deeper/b.html", "x");
    // On POSIX, deleting a file needs write permission on its folder, not on the file. The 0500 on
    // "deeper" is therefore the real obstacle: cleaning has to open up that folder before b.html
    // can go.
    t.chmod("OrvoNSFRecTmpv1/sub/deeper/b.html", 0400);
    t.chmod("OrvoNSFRecTmpv1/sub/deeper", 0500); // left read-only by an aborted run

    PermissionsEnforced enforced;
    EXPECT_TRUE(CleanTempWorkFolder(t.root()));
    EXPECT_FALSE(exists(t.bytes("OrvoNSFRecTmpv1")));
    EXPECT_TRUE(CleanTempWorkFolder(t.root())); // already gone: nothing to do
}

TEST(TempWorkFolder, LinkInPlaceOfTheFolderIsNeitherUsedNorFollowed)
{
    ScratchTree t;
    t.write("victim/keep.txt", "precious");
    t.chmod("victim", 0755);
    t.symlink(t.bytes("victim"), "OrvoNSFRecTmpv1");

    QString error;
    EXPECT_TRUE(GetTempWorkFolder(t.root(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("symbolic link"))) << error.toStdString();
    EXPECT_FALSE(CleanTempWorkFolder(t.root(), &error));
    DeleteFolderContents(t.path("OrvoNSFRecTmpv1"));
    // The trailing slash matters: path resolution follows a link written as "link/", so a link
    // test made on that spelling would see the target folder instead of the link.
    DeleteFolderContents(t.path("OrvoNSFRecTmpv1/"));

    EXPECT_EQ(testsupport::readFile(t.path("victim/keep.txt")), QByteArray("precious"));
    // An unchanged 0755 shows that the call did not tighten the target to 0700 through the link.
    EXPECT_EQ(modeOf(t.bytes("victim")), mode_t(0755));
    EXPECT_TRUE(exists(t.bytes("OrvoNSFRecTmpv1")));
}

TEST(TempWorkFolder, LinkInsideTheFolderIsRemovedNotItsTarget)
{
    ScratchTree t;
    t.write("victim/keep.txt", "precious");
    t.write("victim-file.txt", "precious too");
    ASSERT_FALSE(GetTempWorkFolder(t.root()).isEmpty());
    // One link to a folder and one to a file, because a recursive delete could descend into the
    // first, while the second could only be opened or unlinked.
    t.symlink(t.bytes("victim"), "OrvoNSFRecTmpv1/to-folder");
    t.symlink(t.bytes("victim-file.txt"), "OrvoNSFRecTmpv1/to-file");

    EXPECT_TRUE(CleanTempWorkFolder(t.root()));
    EXPECT_FALSE(exists(t.bytes("OrvoNSFRecTmpv1")));
    EXPECT_EQ(testsupport::readFile(t.path("victim/keep.txt")), QByteArray("precious"));
    EXPECT_EQ(testsupport::readFile(t.path("victim-file.txt")), QByteArray("precious too"));
}

TEST(TempWorkFolder, FileOrAnotherUsersFolderIsLeftAlone)
{
    ScratchTree t;
    t.write("OrvoNSFRecTmpv1", "a file of that name");
    QString error;
    EXPECT_TRUE(GetTempWorkFolder(t.root(), &error).isEmpty());
    EXPECT_FALSE(CleanTempWorkFolder(t.root()));
    EXPECT_EQ(testsupport::readFile(t.path("OrvoNSFRecTmpv1")), QByteArray("a file of that name"));

    // The plain file case above has already run by this point; only the ownership case is skipped
    // for ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing a folder to another user needs root";
    // A second tree is needed because the first one holds a plain file under the work folder's
    // name.
    ScratchTree other;
    other.write("OrvoNSFRecTmpv1/theirs.txt", "theirs");
    ASSERT_EQ(::chown(other.bytes("OrvoNSFRecTmpv1").constData(), 65534, 65534), 0);
    EXPECT_TRUE(GetTempWorkFolder(other.root(), &error).isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << error.toStdString();
    EXPECT_FALSE(CleanTempWorkFolder(other.root()));
    EXPECT_EQ(testsupport::readFile(other.path("OrvoNSFRecTmpv1/theirs.txt")),
              QByteArray("theirs"));
}

TEST(TempWorkFolder, UniqueFilesAreNewPrivateAndWhole)
{
    ScratchTree t;
    const QString work = GetTempWorkFolder(t.root());
    ASSERT_FALSE(work.isEmpty());
    // The length is given because the bytes contain nulls: without it the array would end before
    // the first one, after three bytes instead of eight. The content is "<h>" in UTF-16 with its
    // byte order mark, so a text conversion while writing would show up in the comparison.
    const QByteArray content("\xFF\xFE<\0h\0>\0", 8);
    const QString first = WriteUniqueWorkFile(work, QStringLiteral("html"), content);
    // Same folder, same extension and same content: only the generated part of the name can keep
    // the two files apart.
    const QString second = WriteUniqueWorkFile(work, QStringLiteral("html"), content);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Tmp[0-9A-F]+\\.html$"))
                    .match(QFileInfo(first).fileName())
                    .hasMatch())
        << first.toStdString();
    EXPECT_EQ(testsupport::readFile(first), content);
    EXPECT_EQ(modeOf(QFile::encodeName(first)), mode_t(0600));

    QString error;
    EXPECT_TRUE(WriteUniqueWorkFile(t.root() + QStringLiteral("/missing"), QStringLiteral("mht"),
                                    content, &error)
                    .isEmpty());
    EXPECT_FALSE(error.isEmpty());
}
