/*
 * Finds test data under folders fixed at build time, reads and writes whole files, and helps tests
 * that deal with file modes or unusual names.
 */
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ftw.h>
#include <linux/capability.h>
#include <stdio.h>
#include <sys/prctl.h>

namespace testsupport {

QString dataPath(const QString &relative)
{
    return QStringLiteral(TEST_DATA_DIR "/") + relative;
}

QString corpusPath(const QString &relative)
{
    return QStringLiteral(CORPUS_DIR "/") + relative;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace testsupport

// The bounding set limits what a program gains when it is started, so this has to run in the child
// before exec.
void testsupport::dropFileModeOverride()
{
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
    ::prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0);
}

void testsupport::removeTree(const QString &path)
{
    // The walk visits a folder's contents before the folder itself, and removes links without
    // following them. Returning 0 keeps it going after a failed removal.
    const auto removeOne = [](const char *name, const struct stat *, int, struct FTW *) {
        (void)::remove(name); // a file or an emptied folder; what cannot go stays
        return 0;
    };
    (void)::nftw(QFile::encodeName(path).constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}
