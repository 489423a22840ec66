// The About box (texts, links, keys, dragging) and the Help command.

#include "FrameFixture.h"
#include "support/TestSupport.h"

#include "app/COrvoAboutDlg.h"
#include "app/COrvoLinkButton.h"
#include "res/Resource.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// Gives the three addresses different values, so a link that shows or opens another link's address
// fails the comparison.
class AboutTest : public FrameFixture {
    void configureSettings(QSettings &settings) override
    {
        settings.setValue(qs("Addresses/CompanyWebsite"), qs("https://example.test"));
        settings.setValue(qs("Addresses/SupportMail"), qs("help@example.test"));
        settings.setValue(qs("Addresses/SalesMail"), qs("buy@example.test"));
    }
};

/// What the About box looked like while it was shown modally by the About command.
struct ModalVisit {
    // Stays false when no About box was the active modal widget; the other members then keep their
    // defaults, so tests assert this one first.
    bool found = false;
    // Sampled after the last key and before the click on OK, so false means that one of the keys
    // closed the box.
    bool visibleAfterKeys = false;
    QString title;
};

/// Shows the About box through its command; while it is up, presses Enter and Escape on
/// the box and on its focused button, then clicks OK.
ModalVisit visitAboutBox(CMainFrame &frame)
{
    ModalVisit visit;
    // Queued before the command is triggered, because trigger() does not return while the modal
    // box is up. The timer fires inside the box's own event loop, which is the only chance to act
    // on it and to close it.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<COrvoAboutDlg *>(QApplication::activeModalWidget());
        if (!box)
            return;
        visit.found = true;
        visit.title = box->windowTitle();
        // Keys go to the box and to its focused child separately, since a focused button may
        // handle Enter itself before the dialog sees it. The cast gives both entries one type,
        // which the braced list needs.
        for (QWidget *target : {static_cast<QWidget *>(box), box->focusWidget()}) {
            if (!target)
                continue;
            // Return is the main key and Enter the keypad one; Qt reports them as different keys,
            // so both are tried.
            QTest::keyClick(target, Qt::Key_Return);
            QTest::keyClick(target, Qt::Key_Enter);
            QTest::keyClick(target, Qt::Key_Escape);
        }
        visit.visibleAfterKeys = box->isVisible();
        // Clicked only while the box is still up: if a key has closed it, the modal loop is
        // already ending and there is nothing left to accept.
        if (box->isVisible())
            QTest::mouseClick(box->okButton(), Qt::LeftButton);
    });
    frame.commandAction(ID_RIBBON_ABOUT)->trigger();
    return visit;
}

TEST_F(AboutTest, EnterAndEscapeDoNotCloseItAndOkDoesEveryTime)
{
    // The second round catches state left over from the first showing, such as a result or a focus
    // that changes how the keys act.
    for (int showing = 0; showing < 2; ++showing) {
        const ModalVisit visit = visitAboutBox(frame());
        ASSERT_TRUE(visit.found) << "showing " << showing;
        EXPECT_TRUE(visit.visibleAfterKeys) << "showing " << showing;
        EXPECT_EQ(visit.title, qs("Orvotek EML to NSF Converter v1.0"));
        EXPECT_FALSE(frame().aboutDialog().isVisible());
        // Accepted shows that OK ended the box; closing through Escape's usual reject() would
        // leave Rejected.
        EXPECT_EQ(frame().aboutDialog().result(), QDialog::Accepted);
    }
}

TEST_F(AboutTest, ShowsTheProductLineAndOpensTheConfiguredAddresses)
{
    COrvoAboutDlg &box = frame().aboutDialog();
    // show() rather than the command, so the box is not run modally here and the test can click
    // its links in sequence.
    box.show();
    auto *product = box.findChild<QLabel *>(qs("productLabel"));
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->text(), qs("Orvotek EML to NSF Converter."));
    EXPECT_EQ(product->font().pixelSize(), 15);
    EXPECT_EQ(product->font().weight(), QFont::DemiBold);
    EXPECT_FALSE(box.findChild<QLabel *>(qs("noticeLabel"))->text().isEmpty());

    EXPECT_EQ(box.websiteLink()->text(), qs("https://example.test"));
    EXPECT_EQ(box.supportLink()->text(), qs("help@example.test"));
    EXPECT_EQ(box.salesLink()->text(), qs("buy@example.test"));
    EXPECT_EQ(box.websiteLink()->toolTip(), qs("Company website"));
    EXPECT_EQ(box.supportLink()->toolTip(), qs("Support email address"));
    EXPECT_EQ(box.salesLink()->toolTip(), qs("Sales email address"));

    QTest::mouseClick(box.websiteLink(), Qt::LeftButton);
    QTest::mouseClick(box.supportLink(), Qt::LeftButton);
    QTest::mouseClick(box.salesLink(), Qt::LeftButton);
    // Addresses are recorded in click order. The website is opened as configured, while the two
    // mail addresses gain "mailto:", which their visible texts do not have.
    EXPECT_EQ(m_ui.opened, QStringList({qs("https://example.test"), qs("mailto:help@example.test"),
                                        qs("mailto:buy@example.test")}));
    EXPECT_TRUE(box.isVisible()) << "a link click leaves the box open";
    box.close();
    EXPECT_FALSE(box.isVisible());
}

/// The About box with the settings a fresh installation has: no addresses configured.
using AboutDefaultsTest = FrameFixture;

TEST_F(AboutDefaultsTest, LinksToTheShippedPagesShowWhatTheyAreWhole)
{
    COrvoAboutDlg &box = frame().aboutDialog();
    box.show();
    // Sizes and positions are compared below, so the window must be laid out and on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    const QString page = app().settings().welcomePagePath();
    struct Expected {
        COrvoLinkButton *link;
        const char *text;
        QString opens;
    };
    // The product page is opened by its plain path. The other two point at a section of the same
    // page, and a fragment such as "#support" needs a file URL to carry it.
    const Expected links[] = {
        {box.websiteLink(), "Product page", page},
        {box.supportLink(), "Support", QUrl::fromLocalFile(page).toString() + qs("#support")},
        {box.salesLink(), "Sales", QUrl::fromLocalFile(page).toString() + qs("#sales")},
    };
    for (const Expected &e : links) {
        EXPECT_EQ(e.link->text(), qs(e.text));
        // Whole: the button holds its text and lies inside the box.
        EXPECT_GE(e.link->width(), e.link->fontMetrics().horizontalAdvance(e.link->text()));
        // geometry() is relative to the link's parent, so comparing it with the box's rectangle
        // relies on the links being direct children of the box.
        EXPECT_TRUE(box.rect().contains(e.link->geometry())) << e.text;
        // Emptied on each pass so that the list compared below holds just this link's address.
        m_ui.opened.clear();
        QTest::mouseClick(e.link, Qt::LeftButton);
        EXPECT_EQ(m_ui.opened, QStringList{e.opens}) << e.text;
    }
    box.close();
}

class AboutLongAddressTest : public FrameFixture {
    void configureSettings(QSettings &settings) override
    {
        // At 98 characters, this is meant to be wider than the link's place in the box at its
        // normal font.
        settings.setValue(qs("Addresses/CompanyWebsite"),
                          qs("https://www.example.test/products/mail/converters/eml-to-nsf/"
                             "index.html?from=about-box&version=1.0"));
    }
};

TEST_F(AboutLongAddressTest, AnAddressTooLongForTheBoxIsShortenedNotCut)
{
    COrvoAboutDlg &box = frame().aboutDialog();
    box.show();
    COrvoLinkButton *link = box.websiteLink();
    EXPECT_TRUE(box.rect().contains(link->geometry()));
    // U+2026 is the ellipsis that marks the shortened text; the next check proves that the
    // shortened text really fits.
    EXPECT_TRUE(link->text().contains(QChar(0x2026))) << link->text().toStdString();
    EXPECT_LE(link->fontMetrics().horizontalAdvance(link->text()), link->width());
    QTest::mouseClick(link, Qt::LeftButton);
    // label() keeps the whole address while text() is what fits. The check on its ending guards
    // against both label and opened address being shortened alike, which this comparison alone
    // would miss.
    EXPECT_EQ(m_ui.opened, QStringList{link->label()});
    EXPECT_TRUE(link->label().endsWith(qs("version=1.0")));
    box.close();
}

TEST_F(AboutTest, DraggingTheBannerOrTheEmptySurfaceMovesIt)
{
    COrvoAboutDlg &box = frame().aboutDialog();
    box.move(100, 100);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    auto *banner = box.findChild<QLabel *>(qs("bannerLabel"));
    ASSERT_NE(banner, nullptr);

    for (QWidget *grip : {static_cast<QWidget *>(banner), static_cast<QWidget *>(&box)}) {
        // Points are relative to the grip: one inside the banner, the other four pixels in from
        // the box's bottom right corner, where no child widget should lie.
        const QPoint start =
            grip == banner ? QPoint(20, 20) : QPoint(box.width() - 4, box.height() - 4);
        // Read again for each grip because the first drag has already moved the box: from (100,
        // 100) to (130, 125), then on to (160, 150).
        const QPoint before = box.pos();
        QTest::mousePress(grip, Qt::LeftButton, {}, start);
        QTest::mouseMove(grip, start + QPoint(30, 25));
        // The grip has moved with the box by now, so this same local point lies a further (30, 25)
        // away on the screen. The expected position therefore also shows that the release itself
        // does not move the box.
        QTest::mouseRelease(grip, Qt::LeftButton, {}, start + QPoint(30, 25));
        EXPECT_EQ(box.pos(), before + QPoint(30, 25)) << grip->objectName().toStdString();
    }
    box.close();
}

// ------------------------------------------------------------------------------------
// Help

using HelpTest = FrameFixture;

TEST_F(HelpTest, OpensTheHelpFileBesideTheProgram)
{
    const QString help = path("bin/Orvotek EML to NSF Converter.chm");
    // The command only needs the file to exist, as opening is recorded in m_ui rather than done;
    // "ITSF" is the signature compiled HTML help files start with.
    testsupport::writeFile(help, "ITSF");
    frame().commandAction(ID_RIBBON_HELP)->trigger();
    EXPECT_TRUE(m_ui.boxes.isEmpty());
    EXPECT_EQ(m_ui.opened, QStringList{help});
}

TEST_F(HelpTest, NoProgramForTheFileSaysWhereItIsAndWhatReadsIt)
{
    const QString help = path("bin/Orvotek EML to NSF Converter.chm");
    testsupport::writeFile(help, "ITSF");
    // The attempt is still recorded in m_ui.opened, so the test can check both that the file was
    // tried and that the failure was reported.
    m_ui.shellOpenSucceeds = false;
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    // Sent as a real key, unlike the other Help tests, to cover the shortcut too; that is why the
    // frame is shown and exposed first.
    QTest::keyClick(&frame(), Qt::Key_F1); // F1 is Help
    EXPECT_EQ(m_ui.opened, QStringList{help});
    ASSERT_EQ(m_ui.boxes.size(), 1);
    EXPECT_TRUE(m_ui.boxes[0].text.contains(help)) << m_ui.boxes[0].text.toStdString();
    EXPECT_TRUE(m_ui.boxes[0].text.contains(qs("xchm")));
}

TEST_F(HelpTest, AMissingHelpFileAsksToReinstall)
{
    // No help file is written beforehand, so the command must notice its absence before trying to
    // open anything, which the empty m_ui.opened confirms.
    frame().commandAction(ID_RIBBON_HELP)->trigger();
    ASSERT_EQ(m_ui.boxes.size(), 1);
    EXPECT_EQ(
        m_ui.boxes[0].text,
        qs("Orvotek EML to NSF Converter help file not found, please re-install the software. "));
    EXPECT_EQ(m_ui.boxes[0].icon, IUserInterface::Icon::Information);
    EXPECT_EQ(m_ui.boxes[0].caption, qs("Orvotek EML to NSF Converter v1.0"));
    EXPECT_TRUE(m_ui.opened.isEmpty());
}

// Needs no frame, as it inspects the file the build produced; without the help compiler the macro
// is undefined and the test is skipped instead of failing.
TEST(HelpFileTest, TheBuildPutsACompiledHelpFileBesideThePrograms)
{
#ifndef EML2NSF_HELP_FILE
    GTEST_SKIP() << "chmcmd was not found when the build was configured";
#else
    const QByteArray bytes = testsupport::readFile(QString::fromUtf8(EML2NSF_HELP_FILE));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_TRUE(bytes.startsWith("ITSF")) << "a compiled HTML help file";
    // Every page is inside (names are stored uncompressed in the directory chunk).
    for (const char *page :
         {"/index.html", "/open-source.html", "/folders.html", "/save.html", "/log.html"})
        EXPECT_TRUE(bytes.contains(page)) << page;
#endif
}

} // namespace
