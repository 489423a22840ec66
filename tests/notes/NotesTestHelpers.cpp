/*
 * Sets up and examines databases for the tests of this folder. A template is built from a design
 * text first, then a database is made from that template, and items are added to its documents.
 * Snapshots record a file and its surroundings, so that one taken before an operation can be
 * compared with one taken after it.
 */
#include "NotesTestHelpers.h"

#include "notes/NsfInspector.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace notestest {

QStringList folderEntries(const QString &folder)
{
    // Sorted by name, so that two listings of an unchanged folder compare equal.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

FileSnapshot snapshot(const QString &path)
{
    FileSnapshot shot;
    shot.bytes = testsupport::readFile(path);
    struct stat st {};
    // The seconds are widened before the multiplication, which would overflow 32 bits. If stat
    // fails, the time stays at -1.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        shot.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    shot.folderEntries = folderEntries(QFileInfo(path).absolutePath());
    return shot;
}

void PrintTo(const FileSnapshot &shot, std::ostream *os)
{
    *os << shot.bytes.size() << " bytes (sha256 "
        << QCryptographicHash::hash(shot.bytes, QCryptographicHash::Sha256)
               .toHex()
               .left(12)
               .toStdString()
        << "), mtime " << shot.mtimeNs << " ns, folder ["
        << shot.folderEntries.join(QStringLiteral(", ")).toStdString() << "]";
}

void makeSmallTemplate(const QString &path)
{
    const QByteArray design =
        testsupport::readFile(testsupport::dataPath(QStringLiteral("notes/small-design.txt")));
    // A failed ASSERT leaves just this function; the caller goes on, with the failure recorded.
    ASSERT_FALSE(design.isEmpty());
    ASSERT_EQ(LNNotesSession::CreateTemplate(path, QString::fromUtf8(design)), LNNOERROR);
}

LNDatabase createDatabase(const QString &templatePath, const QString &path)
{
    LNNotesSession session;
    LNCreateDatabaseOptions options;
    options.SetCopyDesignOnly(true);
    LNDatabase database;
    // EXPECT is used because ASSERT returns without a value, which a function with a result cannot
    // do. On failure the caller still receives the database object.
    EXPECT_EQ(session.CreateDatabaseCopyOrReplica(LNString(templatePath), LNString(),
                                                  LNString(path), LNString(), options, &database),
              LNNOERROR);
    EXPECT_TRUE(database.IsOpen());
    return database;
}

// Leaves the status to the caller, so that code running outside the test process proper can report
// it in its own way.
LNSTATUS addText(LNDocument &document, const char *name, const QString &value)
{
    LNText text;
    text.SetValue(LNStringTranslate(value), true);
    return document.CreateItem(name, text, LNITEMFLAGS_SUMMARY, 0x20000);
}

QJsonObject inspect(const QString &path)
{
    QJsonObject result;
    EXPECT_EQ(NsfInspect(path, &result), LNNOERROR) << path.toStdString();
    return result;
}

} // namespace notestest
