#include "cli/SingleFileConvert.h"

#include "cli/CommandRegistry.h"
#include "convert/CEmlConverter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {
int fail(const QString &text)
{
    std::fprintf(stderr, "eml2nsf: %s\n", qPrintable(text));
    return cli::ExitAborted;
}
} // namespace

int convertSingleFile(const QString &eml, const QString &into, bool html)
{
    QFile file(eml);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1: %2").arg(eml, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(eml, file.errorString()));

    CEmlConverter engine;
    engine.m_session.Initialize(800, 0, nullptr, true, nullptr);
    engine.m_bHtmlBody = html ? 1 : 0;

    LNSTATUS status;
    if (QFileInfo::exists(into)) {
        status = engine.m_session.GetDatabase(LNStringTranslate(into), &engine.m_database);
        if (status == LNNOERROR)
            status = engine.m_database.Open();
    } else {
        LNCreateDatabaseOptions options;
        options.SetCopyDesignOnly(true);
        const QString templatePath = QCoreApplication::applicationDirPath() + QStringLiteral("/sample.nsf");
        status = engine.m_session.CreateDatabaseCopyOrReplica(LNStringTranslate(templatePath), LNString(),
                                                              LNStringTranslate(into), LNString(), options,
                                                              &engine.m_database);
    }
    if (status != LNNOERROR)
        return fail(QStringLiteral("cannot open or create %1: %2").arg(into, QString::fromUtf8(LNGetErrorMessage(status))));

    QString folderName = QFileInfo(eml).absoluteDir().dirName();
    if (folderName.isEmpty())
        folderName = QStringLiteral("Messages");
    LNViewFolder folder;
    status = engine.m_database.GetViewFolder(LNStringTranslate(folderName), &folder);
    if (status != LNNOERROR)
        status = engine.m_database.CreateFolder(LNStringTranslate(folderName), &folder);
    if (status != LNNOERROR) {
        engine.m_database.Close();
        return fail(QStringLiteral("cannot create folder %1: %2").arg(folderName, QString::fromUtf8(LNGetErrorMessage(status))));
    }

    const CEmlConverter::MemoResult result = engine.WriteMemoEx(bytes, folder);
    folder.Close();
    engine.m_database.Close();
    if (!result.saved)
        return fail(QStringLiteral("%1: %2").arg(eml, result.error));
    std::printf("%s: saved into %s, folder %s\n", qPrintable(eml), qPrintable(into), qPrintable(folderName));
    return cli::ExitOk;
}
