// The source selection dialog and the save options dialog: pickers, validation messages
// and their order, keys, enablement, and results only on OK.

#include "FakeUserInterface.h"
#include "app/QtUserInterface.h"
#include "support/TestSupport.h"

#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoSaveRecDataDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Decodes the literal as UTF-8, so expected texts compare correctly whatever characters they hold.
QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// The caption expected on the dialogs' boxes; expectInformationBoxes() compares it exactly.
const QString kAppTitle = qs("Orvotek EML to NSF Converter v1.0");
// The folder pickers of both dialogs answer an unusable pick with this text. The OK checks use
// longer ones (kNoSourceFolder, kNoTempFolder, kNoOutputPath), so the text alone tells which check
// refused.
const QString kSelectValidFolder = qs("Please select valid folder path.");

// Serves both dialogs: FileSettingDlgTest and SaveRecDataDlgTest are aliases of this class, and
// TEST_F takes the suite name from the alias. googletest builds a fresh object for each test, so
// folders, scripted answers and recorded boxes do not carry over.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps googletest from running the test body, so tests may take
        // "mail" and "work" as present. Names such as "gone" and "nowhere" are not created and
        // stand for missing paths.
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(path("mail")));
        ASSERT_TRUE(QDir().mkpath(path("work")));
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    /// Every box so far was an information box captioned with the application title.
    void expectInformationBoxes() const
    {
        // With no box recorded the loop passes, so callers also compare the number or the texts of
        // the boxes.
        for (const FakeUserInterface::Box &box : m_ui.boxes) {
            EXPECT_EQ(box.caption, kAppTitle) << box.text.toStdString();
            EXPECT_EQ(box.icon, IUserInterface::Icon::Information) << box.text.toStdString();
            // The fake records whether an owner was passed, not which widget it was.
            EXPECT_TRUE(box.hadOwner) << box.text.toStdString();
        }
    }

    /// Runs `act` once `dialog` is up in its modal loop, then exec()s it. A dialog still
    /// open after `act` is ended with -1, so a failure cannot hang the run.
    static int execWith(QDialog &dialog, const std::function<void()> &act)
    {
        // A zero timer waits for an event loop, and the next one to run is the loop inside exec().
        // That lets a test drive the dialog although its own code is blocked until the dialog
        // closes. With the dialog as context, the call is dropped if the dialog is destroyed
        // first.
        QTimer::singleShot(0, &dialog, [&] {
            // If something else is modal, `act` is skipped and the caller sees -1 instead of the
            // effects of stray clicks.
            if (QApplication::activeModalWidget() == &dialog)
                act();
            // -1 is neither Rejected (0) nor Accepted (1), so a dialog left open fails a
            // comparison with either. If `act` closed the dialog, its own result stands.
            if (dialog.isVisible())
                dialog.done(-1);
        });
        return dialog.exec();
    }

    // Deletes the folder and its contents when the fixture is destroyed.
    QTemporaryDir m_dir;
    // The desktop handed to the dialogs. Fill its queues before the click that uses them: a picker
    // with an empty queue returns an empty path, which counts as cancelled.
    FakeUserInterface m_ui;
};

// ------------------------------------------------------------------------------------
// Source selection

const QString kNoSourceFolder =
    qs("Please select valid folder path to continue the conversion process.");
// Comes up only after the source folder has passed, as OK stops at its first failing check.
const QString kNoTempFolder = qs("Please select valid temporary folder path to create temporary "
                                 "files during conversion process.");

// The expected default of the temporary folder box, ending in exactly one separator: "/tmp"
// becomes "/tmp/", while a root "/" stays as it is.
QString systemTemp()
{
    QString temp = QDir::tempPath();
    return temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

using FileSettingDlgTest = DialogTest;

TEST_F(FileSettingDlgTest, OpensWithAnEmptySourceAndTheSystemTemporaryFolder)
{
    COrvoFileSettingDlg dlg(m_ui);
    // show() is enough where clicks can be sent straight from the test body. Tests that need the
    // value of exec(), or a second showing, go through execWith().
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), qs("Select Corrupted EML file"));
    EXPECT_TRUE(dlg.emlFolderEdit()->text().isEmpty());
    EXPECT_EQ(dlg.tempFolderEdit()->text(), systemTemp());
    // Both boxes are read-only, so the tests bring paths in through the pickers and their queue,
    // not by typing.
    EXPECT_TRUE(dlg.emlFolderEdit()->isReadOnly());
    EXPECT_TRUE(dlg.tempFolderEdit()->isReadOnly());
    EXPECT_TRUE(dlg.okButton()->isDefault());
    // Looks the widgets up by object name, so renaming one in the dialog breaks this test even if
    // its accessor still works.
    for (const char *name : {"emlFolderEdit", "tempFolderEdit", "emlFolderButton",
                             "tempFolderButton", "okButton", "cancelButton"})
        EXPECT_NE(dlg.findChild<QWidget *>(qs(name)), nullptr) << name;
}

TEST_F(FileSettingDlgTest, OkAtOnceAsksForTheSourceFolderAndStaysOpen)
{
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // One message, because the default temporary folder is valid and the source is the first thing
    // checked.
    EXPECT_EQ(m_ui.boxTexts(), QStringList{kNoSourceFolder});
    expectInformationBoxes();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.emlFolder().isEmpty());
}

TEST_F(FileSettingDlgTest, SourcePickerFillsOnlyWithAnExistingFolder)
{
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    // One answer for each of the four clicks below, in order: a good folder, a cancelled picker, a
    // missing folder, and the good folder with blanks around it.
    m_ui.folderNames = {path("mail"), QString(), path("gone"), qs("  ") + path("mail") + qs(" ")};
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.emlFolderEdit()->text(), path("mail"));
    EXPECT_TRUE(m_ui.boxes.isEmpty());

    // Cancelled, then a folder that does not exist: the earlier text stays.
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.emlFolderEdit()->text(), path("mail"));
    // An empty pick and a missing folder get the same message, so cancelling is not silent here.
    EXPECT_EQ(m_ui.boxTexts(), QStringList({kSelectValidFolder, kSelectValidFolder}));

    // Blanks typed around a path are dropped.
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.emlFolderEdit()->text(), path("mail"));
    // Still the two earlier boxes: the padded path was accepted, not refused.
    EXPECT_EQ(m_ui.boxes.size(), 2);
    expectInformationBoxes();

    // Fatal, because the next line indexes the list.
    ASSERT_EQ(m_ui.folderRequests.size(), 4);
    EXPECT_EQ(m_ui.folderRequests[0].title, qs("Select folder to search eml file(s)"));
}

TEST_F(FileSettingDlgTest, AFolderWhoseNameEndsInABlankIsTakenWhole)
{
    // SetUp also made "mail" without the blank. Trimming a path that exists as given would
    // therefore pick a different, existing folder and raise no message; the comparison with
    // `spaced` after OK catches that.
    const QString spaced = path("mail ");
    ASSERT_TRUE(QDir().mkpath(spaced));
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    m_ui.folderNames = {spaced};
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    EXPECT_EQ(dlg.emlFolder(), spaced);
}

TEST_F(FileSettingDlgTest, TempPickerTakesOnlyAnExistingFolder)
{
    // A path that exists but is a plain file, to show that the picker check asks for a folder and
    // not just for something present.
    testsupport::writeFile(path("file.txt"), "x");
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    m_ui.folderNames = {path("work"), QString(), path("file.txt"), path("gone")};
    QTest::mouseClick(dlg.tempFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.tempFolderEdit()->text(), path("work"));
    EXPECT_TRUE(m_ui.boxes.isEmpty());

    // Takes the remaining three answers, cancelled, a file and a missing folder, and each adds the
    // same message.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(dlg.tempFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.tempFolderEdit()->text(), path("work"));
    EXPECT_EQ(m_ui.boxTexts(), QStringList(3, kSelectValidFolder));
    expectInformationBoxes();
    EXPECT_EQ(m_ui.folderRequests[0].title, qs("Select location to select eml file(s)."));
}

TEST_F(FileSettingDlgTest, TheDefaultTemporaryFolderPassesAndBothResultsComeOnOk)
{
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    m_ui.folderNames = {path("mail")};
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    // The box already shows the path at this point; the getter returns it only after an accepted
    // OK.
    EXPECT_TRUE(dlg.emlFolder().isEmpty()) << "nothing is a result before OK";
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.emlFolder(), path("mail"));
    // The stored default keeps its trailing separator, while the picked source path is stored
    // without one.
    EXPECT_EQ(dlg.tempFolder(), systemTemp());
}

TEST_F(FileSettingDlgTest, FoldersDeletedBeforeOkAreRefusedSourceFirst)
{
    ASSERT_TRUE(QDir().mkpath(path("tmp2")));
    COrvoFileSettingDlg dlg(m_ui);
    dlg.show();
    m_ui.folderNames = {path("mail"), path("tmp2")};
    QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.tempFolderButton(), Qt::LeftButton);
    // Both folders were valid when picked, so the pickers had nothing to refuse. Deleting them now
    // leaves OK as the one place that can notice.
    ASSERT_TRUE(QDir(path("mail")).removeRecursively());
    ASSERT_TRUE(QDir(path("tmp2")).removeRecursively());

    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{kNoSourceFolder}) << "one message, for the source";
    // With the source back, the second OK gets past the first check and reaches the one for the
    // temporary folder.
    ASSERT_TRUE(QDir().mkpath(path("mail")));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // boxTexts() accumulates over the whole test, so the first message is still at the front.
    EXPECT_EQ(m_ui.boxTexts(), QStringList({kNoSourceFolder, kNoTempFolder}));
    expectInformationBoxes();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(dlg.emlFolder().isEmpty()) << "a refused OK stores nothing";
    EXPECT_TRUE(dlg.tempFolder().isEmpty());
}

TEST_F(FileSettingDlgTest, EscapeCancelsWithoutResults)
{
    COrvoFileSettingDlg dlg(m_ui);
    m_ui.folderNames = {path("mail")};
    const int result = execWith(dlg, [&] {
        QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
        // The key goes to the line edit, not to the dialog itself, so this also shows that the
        // focused box does not swallow Escape.
        QTest::keyClick(dlg.emlFolderEdit(), Qt::Key_Escape);
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(dlg.emlFolder().isEmpty());
    EXPECT_TRUE(dlg.tempFolder().isEmpty());
    EXPECT_TRUE(m_ui.boxes.isEmpty());
}

TEST_F(FileSettingDlgTest, EnterIsOkWhereverTheFocusIs)
{
    COrvoFileSettingDlg dlg(m_ui);
    m_ui.folderNames = {path("mail")};
    const int result = execWith(dlg, [&] {
        // Still empty: Enter validates like OK and the dialog stays.
        QTest::keyClick(dlg.emlFolderEdit(), Qt::Key_Return);
        // If Enter wrongly closed the dialog, stop here and let the checks after exec() report it,
        // instead of clicking on a hidden dialog.
        if (!dlg.isVisible())
            return;
        QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
        // On a "..." button Enter is still OK, not another picker.
        QTest::keyClick(dlg.tempFolderButton(), Qt::Key_Enter);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(m_ui.boxTexts(), QStringList{kNoSourceFolder});
    // The single request comes from the mouse click on the source button. A second one would mean
    // that Enter had opened the temporary folder picker.
    EXPECT_EQ(m_ui.folderRequests.size(), 1);
    EXPECT_EQ(dlg.emlFolder(), path("mail"));
}

TEST_F(FileSettingDlgTest, EachShowingStartsAfresh)
{
    COrvoFileSettingDlg dlg(m_ui);
    m_ui.folderNames = {path("mail"), path("work")};
    // The first showing changes both boxes and is accepted, so the second has something to reset
    // and results to keep.
    ASSERT_EQ(execWith(dlg,
                       [&] {
                           QTest::mouseClick(dlg.emlFolderButton(), Qt::LeftButton);
                           QTest::mouseClick(dlg.tempFolderButton(), Qt::LeftButton);
                           QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
                       }),
              QDialog::Accepted);
    // Set inside the second showing. If it is still -1 afterwards, `act` did not run and the empty
    // texts below would prove nothing.
    int shownWith = -1;
    QString emlText, tempText;
    execWith(dlg, [&] {
        // Read while the dialog is up and checked after it has closed.
        emlText = dlg.emlFolderEdit()->text();
        tempText = dlg.tempFolderEdit()->text();
        shownWith = 1;
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    ASSERT_EQ(shownWith, 1);
    EXPECT_TRUE(emlText.isEmpty());
    EXPECT_EQ(tempText, systemTemp());
    EXPECT_EQ(dlg.emlFolder(), path("mail")) << "Cancel keeps the last accepted results";
    EXPECT_EQ(dlg.tempFolder(), path("work"));
}

// ------------------------------------------------------------------------------------
// Save options

const QString kNoOutputPath = qs("Please select valid folder path to continue the saving process.");

using SaveRecDataDlgTest = DialogTest;

/// Which of the two path rows can be used.
struct RowsEnabled {
    bool newRow;
    bool existingRow;
};

// Returns the state of the two edits and checks on the way that each button agrees with its edit.
// It uses EXPECT because googletest's ASSERT macros cannot be used in a function that returns a
// value.
RowsEnabled rowsEnabled(const COrvoSaveRecDataDlg &dlg)
{
    const bool newRow = dlg.newNsfFolderEdit()->isEnabled();
    const bool existingRow = dlg.existingNsfFileEdit()->isEnabled();
    EXPECT_EQ(dlg.newNsfFolderButton()->isEnabled(), newRow);
    EXPECT_EQ(dlg.existingNsfFileButton()->isEnabled(), existingRow);
    return {newRow, existingRow};
}

TEST_F(SaveRecDataDlgTest, OpensOnANewDatabaseWithTextBodiesAndTheRadiosSwitchTheRows)
{
    COrvoSaveRecDataDlg dlg(m_ui);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), qs("Select Output Type"));
    EXPECT_TRUE(dlg.newNsfRadio()->isChecked());
    EXPECT_TRUE(dlg.textFormatRadio()->isChecked());
    EXPECT_FALSE(dlg.htmlFormatRadio()->isChecked());
    EXPECT_TRUE(dlg.newNsfFolderEdit()->text().isEmpty());
    EXPECT_TRUE(dlg.existingNsfFileEdit()->text().isEmpty());
    RowsEnabled rows = rowsEnabled(dlg);
    EXPECT_TRUE(rows.newRow);
    EXPECT_FALSE(rows.existingRow);

    // The states run from new database and text, to existing and text, to existing and HTML, and
    // back to new with HTML. Each step changes one choice, so a radio in the wrong group would
    // show up as an unwanted change in the other.
    QTest::mouseClick(dlg.existingNsfRadio(), Qt::LeftButton);
    EXPECT_FALSE(dlg.newNsfRadio()->isChecked());
    rows = rowsEnabled(dlg);
    EXPECT_FALSE(rows.newRow);
    EXPECT_TRUE(rows.existingRow);
    EXPECT_TRUE(dlg.textFormatRadio()->isChecked()) << "the two choices are independent";

    QTest::mouseClick(dlg.htmlFormatRadio(), Qt::LeftButton);
    EXPECT_FALSE(dlg.textFormatRadio()->isChecked());
    EXPECT_TRUE(dlg.existingNsfRadio()->isChecked());

    QTest::mouseClick(dlg.newNsfRadio(), Qt::LeftButton);
    EXPECT_FALSE(dlg.existingNsfRadio()->isChecked());
    rows = rowsEnabled(dlg);
    EXPECT_TRUE(rows.newRow);
    EXPECT_FALSE(rows.existingRow);
}

/// One OK with a typed path: what is stored, or that the dialog refused.
struct OkCase {
    // Becomes the last part of the test name, so it must be unique and made of letters and digits.
    const char *name;
    bool existing;     ///< the existing-database row is chosen
    const char *typed; ///< under the temporary directory; nullptr: left empty
    // HTML bodies are chosen; the expected bodyFormat() is then 1, otherwise 0.
    bool html;
    const char *stored; ///< expected outputPath under the directory; nullptr: refused
};

// Adds the parameter to the shared fixture here, so that DialogTest itself stays usable with plain
// TEST_F.
class SaveRecDataOkTest : public DialogTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(SaveRecDataOkTest, StoresOrRefuses)
{
    const OkCase &c = GetParam();
    // The cases rely on this for both the database file and the "out" folder around it, since
    // SetUp makes neither.
    testsupport::writeFile(path("out/db.nsf"), "x");
    COrvoSaveRecDataDlg dlg(m_ui);
    dlg.show();
    // Comes before the typing: the file row is disabled while a new database is chosen, and a
    // disabled box takes no keys.
    if (c.existing)
        QTest::mouseClick(dlg.existingNsfRadio(), Qt::LeftButton);
    if (c.html)
        QTest::mouseClick(dlg.htmlFormatRadio(), Qt::LeftButton);
    QLineEdit *edit = c.existing ? dlg.existingNsfFileEdit() : dlg.newNsfFolderEdit();
    // These boxes accept typing, unlike the read-only ones of the source dialog. With nullptr the
    // box keeps its empty opening text.
    if (c.typed)
        QTest::keyClicks(edit, path(qs(c.typed)));
    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);

    // A refused OK gives one message, keeps the dialog open and stores no path.
    if (!c.stored) {
        EXPECT_EQ(m_ui.boxTexts(), QStringList{kNoOutputPath});
        expectInformationBoxes();
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.outputPath().isEmpty());
        return;
    }
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Mode 0 is a new database and 1 an existing one.
    EXPECT_EQ(dlg.outputMode(), c.existing ? 1 : 0);
    EXPECT_EQ(dlg.outputPath(), path(qs(c.stored)));
    EXPECT_EQ(dlg.bodyFormat(), c.html ? 1 : 0);
}

// A folder is stored with one separator at its end: "out" gives "out/", and "out/" stays "out/"
// instead of growing to "out//". The folder row also lets the path of an existing file through and
// adds the separator, giving "out/db.nsf/". The existing-database row stores its path unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRecDataOkTest,
    ::testing::Values(OkCase{"emptyFolderBox", false, nullptr, false, nullptr},
                      OkCase{"missingFolder", false, "nowhere", false, nullptr},
                      OkCase{"folderGetsTrailingSeparator", false, "out", false, "out/"},
                      OkCase{"folderKeepsItsOneSeparator", false, "out/", true, "out/"},
                      OkCase{"fileInFolderBoxPassesHere", false, "out/db.nsf", false,
                             "out/db.nsf/"},
                      OkCase{"emptyFileBox", true, nullptr, false, nullptr},
                      OkCase{"missingDatabase", true, "out/none.nsf", true, nullptr},
                      OkCase{"databaseStoredAsTyped", true, "out/db.nsf", true, "out/db.nsf"}),
    [](const ::testing::TestParamInfo<OkCase> &info) { return std::string(info.param.name); });

TEST_F(SaveRecDataDlgTest, FolderPickerFillsTheFolderBoxAndCancellingItComplains)
{
    COrvoSaveRecDataDlg dlg(m_ui);
    dlg.show();
    // Accepted, cancelled and missing, in click order; the last two each raise a message and leave
    // the first path in the box.
    m_ui.folderNames = {path("work"), QString(), path("gone")};
    QTest::mouseClick(dlg.newNsfFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.newNsfFolderEdit()->text(), path("work"));
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    QTest::mouseClick(dlg.newNsfFolderButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.newNsfFolderButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.newNsfFolderEdit()->text(), path("work"));
    EXPECT_EQ(m_ui.boxTexts(), QStringList(2, kSelectValidFolder));
    expectInformationBoxes();
    EXPECT_EQ(m_ui.folderRequests[0].title, qs("Select location to select file(s)."));

    QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
    // The box holds the path without a separator; OK adds it when storing.
    EXPECT_EQ(dlg.outputPath(), path("work") + qs("/"));
}

TEST_F(SaveRecDataDlgTest, FilePickerFillsTheFileBoxAndCancellingItSaysNothing)
{
    testsupport::writeFile(path("db.nsf"), "x");
    COrvoSaveRecDataDlg dlg(m_ui);
    dlg.show();
    // The file picker's button is disabled until this row is chosen.
    QTest::mouseClick(dlg.existingNsfRadio(), Qt::LeftButton);
    m_ui.openNames = {path("db.nsf"), QString()};
    QTest::mouseClick(dlg.existingNsfFileButton(), Qt::LeftButton);
    QTest::mouseClick(dlg.existingNsfFileButton(), Qt::LeftButton);
    // The second click was cancelled, and the path from the first is still there.
    EXPECT_EQ(dlg.existingNsfFileEdit()->text(), path("db.nsf"));
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    ASSERT_EQ(m_ui.openRequests.size(), 2);
    EXPECT_EQ(m_ui.openRequests[0].startOrFilter, qs(".nsf Files (*.nsf)"));
}

TEST_F(SaveRecDataDlgTest, EnterAndEscapeDoNothingAndCancelKeepsTheResults)
{
    COrvoSaveRecDataDlg dlg(m_ui);
    bool visibleAfterKeys = false;
    const int result = execWith(dlg, [&] {
        // A valid folder, so a key that triggered OK would be accepted and close the dialog, which
        // visibleAfterKeys would show.
        QTest::keyClicks(dlg.newNsfFolderEdit(), path("mail"));
        // The casts give the list one element type. The targets include both buttons, because a
        // focused button could otherwise take Enter as its own click.
        for (QWidget *target :
             {static_cast<QWidget *>(&dlg), static_cast<QWidget *>(dlg.newNsfFolderEdit()),
              static_cast<QWidget *>(dlg.okButton()), static_cast<QWidget *>(dlg.cancelButton())}) {
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        // Taken before the click on Cancel, which closes the dialog in any case.
        visibleAfterKeys = dlg.isVisible();
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(visibleAfterKeys);
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_TRUE(m_ui.boxes.isEmpty()) << "Enter did not run the OK checks either";
    EXPECT_TRUE(dlg.outputPath().isEmpty());
    // Without an accepted OK the getters stay at 0, a new database with text bodies.
    EXPECT_EQ(dlg.outputMode(), 0);
    EXPECT_EQ(dlg.bodyFormat(), 0);
}

TEST_F(SaveRecDataDlgTest, EachShowingStartsEmptyOnANewDatabaseAsText)
{
    COrvoSaveRecDataDlg dlg(m_ui);
    testsupport::writeFile(path("db.nsf"), "x");
    // Accepts the opposite of both defaults, so the second showing can tell a reset from a
    // leftover.
    ASSERT_EQ(execWith(dlg,
                       [&] {
                           QTest::mouseClick(dlg.existingNsfRadio(), Qt::LeftButton);
                           QTest::mouseClick(dlg.htmlFormatRadio(), Qt::LeftButton);
                           QTest::keyClicks(dlg.existingNsfFileEdit(), path("db.nsf"));
                           QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
                       }),
              QDialog::Accepted);
    // Proves that the checks inside the lambda ran; if `act` were skipped they would pass
    // unnoticed.
    bool seen = false;
    execWith(dlg, [&] {
        seen = true;
        EXPECT_TRUE(dlg.newNsfRadio()->isChecked());
        EXPECT_TRUE(dlg.textFormatRadio()->isChecked());
        EXPECT_TRUE(dlg.existingNsfFileEdit()->text().isEmpty());
        EXPECT_FALSE(dlg.existingNsfFileEdit()->isEnabled());
        QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(dlg.outputMode(), 1) << "Cancel keeps the last accepted results";
    EXPECT_EQ(dlg.outputPath(), path("db.nsf"));
    EXPECT_EQ(dlg.bodyFormat(), 1);
}

} // namespace

// ------------------------------------------------------------------------------------
// The desktop's own message boxes

TEST(QtUserInterfaceTest, AQuestionClosedByTheProgramGoesAwayAnsweredNo)
{
    // The real desktop, not the fake: its boxes run nested event loops, and the timers below are
    // what drives them.
    QtUserInterface desktop;
    // As when a process ends under its Stop question: its last box comes up over the
    // question, then the question is closed; the user has answered neither yet.
    bool questionHiddenUnderTheBox = false;
    // Fires inside the event loop of the "Stop?" question opened further down.
    QTimer::singleShot(0, [&] {
        auto *question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(question, nullptr);
        // Queued before the "Total" box opens, so it runs in that box's own loop, when the box
        // lies over the question. The pointer is captured by value because it is a local of the
        // outer lambda.
        QTimer::singleShot(0, [&, question] {
            desktop.closeOpenQuestion();
            // Checked right after the call, while the upper box is still open. Its loop is nested
            // inside the question's, so messageBox() for the question cannot return yet; hiding
            // must not wait for that.
            questionHiddenUnderTheBox = !question->isVisible();
            // Ends the inner loop. Without this click the "Total" box would wait for a user and
            // the test would hang.
            if (auto *last = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                last->button(QMessageBox::Ok)->click();
        });
        (void)desktop.messageBox(nullptr, QStringLiteral("Total"), QStringLiteral("c"),
                                 IUserInterface::Icon::None, IUserInterface::Buttons::Ok);
    });
    // Blocks until the timers above have closed both boxes.
    const IUserInterface::Answer answer =
        desktop.messageBox(nullptr, QStringLiteral("Stop?"), QStringLiteral("c"),
                           IUserInterface::Icon::Question, IUserInterface::Buttons::YesNo);
    EXPECT_EQ(answer, IUserInterface::Answer::No);
    EXPECT_TRUE(questionHiddenUnderTheBox);
    // No question open: closing one does nothing.
    desktop.closeOpenQuestion();
}
