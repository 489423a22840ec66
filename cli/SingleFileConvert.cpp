/*
 * Stores one message file as one memo in a database, from reading the bytes to closing the
 * handles. The message is read completely before the database is touched, so an unreadable file
 * leaves no new database behind. The database is then opened or created, the folder found or
 * created, and the memo built and stored, all through one CEmlConverter and its session. Failures
 * are reported through one helper that also supplies the exit status. Once the folder is at hand,
 * a failed memo still passes both Close calls before it is reported.
 */
#include "cli/SingleFileConvert.h"

#include "cli/CommandRegistry.h"
#include "convert/CEmlConverter.h"
#include "convert/ConversionRun.h"
#include "convert/MemoDraft.h"
#include "core/ProgramFiles.h"
#include "store/EmlSourceFolder.h"
#include "store/LogText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <new>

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
    // Asked before readAll, so a file that is refused for its size is never loaded into memory. An
    // empty string means no refusal.
    if (const QString refusal = EmlSourceFolder::sizeRefusal(file.size()); !refusal.isEmpty())
        return fail(QStringLiteral("cannot read %1: %2").arg(eml, refusal));
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc &) {
        return fail(QStringLiteral("cannot read %1: not enough memory").arg(eml));
    }
    // readAll has no error result of its own: after a failed read it returns the bytes it got.
    // Without this check a message cut short would be stored as if whole.
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("cannot read %1: %2").arg(eml, file.errorString()));
    file.close();

    CEmlConverter engine;
    (void)engine.m_session.Initialize(800, 0, nullptr, true, nullptr); // cannot fail
    engine.m_bHtmlBody = html ? 1 : 0;

    LNSTATUS status;
    // An existing database takes two steps, getting the handle and then opening it; a missing one
    // is copied from the template, design only. Both branches leave their outcome in status for
    // the one check below.
    if (QFileInfo::exists(into)) {
        status = engine.m_session.GetDatabase(LNStringTranslate(into), &engine.m_database);
        if (status == LNNOERROR)
            status = engine.m_database.Open();
    } else {
        LNCreateDatabaseOptions options;
        options.SetCopyDesignOnly(true);
        const QString templatePath =
            programfiles::locate(QLatin1String(ConversionRun::kTemplateFileName));
        status = engine.m_session.CreateDatabaseCopyOrReplica(
            LNStringTranslate(templatePath), LNString(), LNStringTranslate(into), LNString(),
            options, &engine.m_database);
    }
    if (status != LNNOERROR)
        return fail(QStringLiteral("cannot open or create %1: %2")
                        .arg(into, QString::fromUtf8(LNGetErrorMessage(status))));

    // The absolute folder is used so that a bare mail.eml takes the name of the current folder.
    // For /data/Inbox/a.eml the name is Inbox; for /a.eml it is empty, and Messages is used
    // instead.
    QString folderName = QFileInfo(eml).absoluteDir().dirName();
    if (folderName.isEmpty())
        folderName = QStringLiteral("Messages");
    LNViewFolder folder;
    status = engine.m_database.GetViewFolder(LNStringTranslate(folderName), &folder);
    // The second status replaces the first, so the error text below gives the reason the creation
    // failed, not the lookup.
    if (status != LNNOERROR)
        status = engine.m_database.CreateFolder(LNStringTranslate(folderName), &folder);
    if (status != LNNOERROR) {
        (void)engine.m_database.Close(); // nothing was written; the folder's status says why
        return fail(QStringLiteral("cannot create folder %1: %2")
                        .arg(folderName, QString::fromUtf8(LNGetErrorMessage(status))));
    }

    CEmlConverter::MemoResult result;
    try {
        std::shared_ptr<MemoDraft> draft = engine.BuildMemo(bytes);
        bytes = QByteArray(); // the draft holds what the memo needs; the file's bytes go
        result = engine.StoreMemo(*draft, folder);
    } catch (const std::bad_alloc &) {
        // Running out of memory is turned into an ordinary result instead of a return, so control
        // still reaches the two Close calls.
        result.status = LNERR_NO_MEMORY;
        result.error = QString::fromUtf8(LNGetErrorMessage(LNERR_NO_MEMORY));
    }
    (void)folder.Close(); // only drops the handle
    // Kept aside until the memo's own result has been looked at: when both went wrong, the memo's
    // error is the one shown.
    const LNSTATUS closeStatus = engine.m_database.Close();
    if (!result.saved)
        return fail(QStringLiteral("%1: %2").arg(eml, LogText::oneLine(result.error)));
    // Reached with the memo saved, yet the command still fails. The two-argument arg() fills both
    // places of %1 with the database name.
    if (closeStatus != LNNOERROR)
        return fail(
            QStringLiteral("%1 could not be closed cleanly (%2): keep it together with %1-wal")
                .arg(into, QString::fromUtf8(LNGetErrorMessage(closeStatus))));
    std::printf("%s: saved into %s, folder %s\n", qPrintable(eml), qPrintable(into),
                qPrintable(folderName));
    return cli::ExitOk;
}
