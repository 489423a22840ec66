// The application menu's "Export for Notes (DXL)...", through the real window: the
// pickers, the export on the worker with its log lines, and the refusal while another
// process runs.

#include "BrowseFixture.h"

#include "app/CRibbonBarCls.h"
#include "res/Resource.h"
#include "support/ProgramRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QToolButton>

namespace {

// Works on a real database, converted afresh for each test, and drives the export through the menu
// action of the window.
class ExportDxlTest : public BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        m_database = path("mail.nsf");
        // Runs the converter program on the sample tree to make the database; its error output is
        // shown if that fails.
        const testsupport::ProgramOutput converted = testsupport::runProgram(
            {"convert", testsupport::corpusPath("tree"), "--into", m_database});
        ASSERT_EQ(converted.exitCode, 0) << converted.err.toStdString();
    }

    // The menu's first entry, or null when there is no menu or it is empty.
    QAction *menuEntry()
    {
        QMenu *menu = frame().m_pRibbonBar->applicationButton()->menu();
        return menu && !menu->actions().isEmpty() ? menu->actions().front() : nullptr;
    }

    QString m_database;
};

TEST_F(ExportDxlTest, TheMenuEntryExportsOnTheWorkerWithLogLines)
{
    QAction *entry = menuEntry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text(), "Export for Notes (DXL)...");
    // The same action object, so the menu and the command share one handler and one enabled state.
    EXPECT_EQ(entry, frame().commandAction(ID_APP_EXPORT_DXL));

    const QString out = path("dxl");
    m_ui.openNames = {m_database};
    m_ui.folderNames = {out};
    entry->trigger();
    // The export runs on a worker, so the box, the log and the files are read only once the
    // program is idle again.
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(m_ui.boxTexts(), QStringList{"Export for Notes completed."});
    EXPECT_TRUE(log().contains("Exported 14 of 14 memos into 6 files in " + out +
                               " (0 with changes to fit Notes, 0 not exported)."))
        << log().join('\n').toStdString();
    // The manifest must agree with the log line: 14 memos in 6 files.
    const QJsonObject manifest =
        QJsonDocument::fromJson(testsupport::readFile(out + "/manifest.json")).object();
    EXPECT_EQ(manifest["memos"].toInteger(), 14);
    EXPECT_EQ(manifest["files"].toArray().size(), 6);

    // Cancelling a picker writes nothing and shows nothing.
    m_ui.boxes.clear();
    m_ui.openNames = {QString()};
    entry->trigger();
    EXPECT_TRUE(m_ui.boxes.isEmpty());
}

TEST_F(ExportDxlTest, RefusedWhileAnotherProcessRuns)
{
    // Marks the application as busy without starting a process.
    app().SetRunning(1);
    m_ui.openNames = {m_database};
    menuEntry()->trigger();
    EXPECT_EQ(m_ui.boxTexts(),
              QStringList{"Please stop the running process to continue the process."});
    // The refusal comes before the first picker, so the queued name is not used.
    EXPECT_TRUE(m_ui.openRequests.isEmpty());
    // Undone before the fixture takes the window down.
    app().SetRunning(0);
}

} // namespace
