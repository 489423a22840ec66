// The "File Viewer" page: modes and layout, the attachment list, and the browser
// showing a saved message with its inline parts while nothing reaches the network.

#include "FrameFixture.h"
#include "support/TestSupport.h"

#include "app/AppSettings.h"
#include "convert/CEmlConverter.h"
#include "views/COrvoStaticViewer.h"
#include "views/COrvotekWebBrowser.h"
#include "views/COutputWnd.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHostAddress>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <optional>

namespace {

QString qs(const char *text)
{
    return QString::fromUtf8(text);
}

// Every LF gains a CR, so the input must hold bare LF line ends: a CRLF already in the text would
// come out as CR CR LF. The text is passed by value, so the caller's bytes stay as they were.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

/// A 2x2 red PNG, base64.
QByteArray redPngBase64()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named, because a buffer has no file extension from which QImage could
    // infer it.
    image.save(&buffer, "PNG");
    return buffer.data().toBase64();
}

/// A counting loopback server: any connection is a request the browser must not make.
class LoopbackServer {
public:
    LoopbackServer()
    {
        // With no port given, the system picks a free one. That is why base() reads serverPort()
        // when asked and no number is fixed here.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // Draining the queue counts every waiting connection, even when several arrived before
            // this handler ran.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Counted on connection, before any request is read, so a bare connect is enough
                // to fail a test that expects zero.
                ++m_connections;
                socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nx");
                // Closes after the pending bytes are written. The reply carries no Content-Length,
                // so the close is what marks the end of its body.
                socket->disconnectFromHost();
            }
        });
    }
    QString base() const { return qs("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections() const { return m_connections; }
    void resetCount() { m_connections = 0; }
    bool listening() const { return m_server.isListening(); }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

// Returns the success flag of the oldest unread loadFinished, or nullopt on a timeout, so callers
// can tell a failed load from one that never ended. The signal is taken out of the spy, which lets
// the same spy wait for the next load.
std::optional<bool> waitLoad(QSignalSpy &spy, int ms = 20000)
{
    // wait() reacts to new signals alone, so one that is already recorded must be looked for
    // first, or the call would sit out the full timeout.
    if (spy.isEmpty() && !spy.wait(ms))
        return std::nullopt;
    return spy.takeFirst().at(0).toBool();
}

/// Reads the DOM from an isolated world, which works with the page's scripts off.
QVariant runJs(QWebEnginePage *page, const QString &js)
{
    QVariant out;
    bool done = false;
    // The call returns at once and the value arrives later through the callback, so the event loop
    // has to run until done is set. If no answer comes within 10 seconds, the result is an invalid
    // QVariant, which reads as false, 0 or an empty string.
    page->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return out;
}

// Gives each test a fresh viewer opened on a small welcome page in its own temporary directory.
// Tests that need the welcome page attach a spy after SetUp and wait for its load. SetUp must
// therefore not run the event loop, or that signal could pass before anyone listens.
class MessageViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_welcome = m_dir.filePath(qs("welcome.html"));
        testsupport::writeFile(m_welcome, "<html><body><h1>Welcome here</h1></body></html>");
        m_viewer = std::make_unique<COrvoStaticViewer>(m_welcome);
        // The pixel positions expected in the tests follow from this size. The viewer is also
        // shown, since a child widget's isVisible() is false while its parent is hidden.
        m_viewer->resize(800, 600);
        m_viewer->show();
    }

    QString writeMessage(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        testsupport::writeFile(path, bytes);
        return path;
    }

    /// Shows a message file as the frame does and waits for the page.
    std::optional<bool> showMessage(const QString &mhtPath)
    {
        // The spy is attached before ShowPage so that the load's signal cannot be missed. If
        // ShowPage fails, the expectation is recorded and the wait still runs, normally ending in
        // nullopt.
        QSignalSpy spy(m_viewer->browser(), &QWebEngineView::loadFinished);
        m_viewer->ClearMessage();
        EXPECT_TRUE(m_viewer->ShowPage(mhtPath));
        return waitLoad(spy);
    }

    // Members are destroyed in reverse order, so the viewer goes before the directory that holds
    // the files it shows.
    QTemporaryDir m_dir;
    QString m_welcome;
    std::unique_ptr<COrvoStaticViewer> m_viewer;
};

TEST_F(MessageViewerTest, WelcomeModeFillsTheViewerUntilTheFirstClear)
{
    QSignalSpy spy(m_viewer->browser(), &QWebEngineView::loadFinished);
    ASSERT_EQ(waitLoad(spy), std::optional<bool>(true));
    EXPECT_TRUE(m_viewer->isWelcomeMode());
    // QRect corners are inclusive: an 800x600 viewer ends at 799, 599, so a margin of 10 on each
    // side gives 789, 589.
    EXPECT_EQ(m_viewer->browser()->geometry(), QRect(QPoint(10, 10), QPoint(789, 589)));
    EXPECT_FALSE(m_viewer->attachmentList()->isVisible());
    EXPECT_EQ(runJs(m_viewer->browser()->page(), qs("document.body.innerText")).toString(),
              qs("Welcome here"));

    // The texts are filled in first so that the clear has something to remove.
    m_viewer->SetHeaderTexts(qs("s"), qs("f"), qs("t"), qs("d"));
    m_viewer->ClearMessage();

    EXPECT_FALSE(m_viewer->isWelcomeMode());
    // The joined string is empty only when all four texts are.
    EXPECT_EQ(m_viewer->subject() + m_viewer->from() + m_viewer->to() + m_viewer->date(),
              QString());
    // Message mode: the browser under the header box, the list beside the texts.
    EXPECT_EQ(m_viewer->browser()->geometry(), QRect(QPoint(10, 125), QPoint(789, 579)));
    EXPECT_EQ(m_viewer->attachmentList()->geometry(), QRect(QPoint(120, 75), QPoint(789, 114)));
    EXPECT_TRUE(m_viewer->attachmentList()->isVisible());

    m_viewer->resize(640, 480);
    // The top left corners stay fixed while the other edges follow the size: right is 639 - 10 =
    // 629 and the browser's bottom is 479 - 20 = 459. The list keeps its height, from 75 to 114.
    EXPECT_EQ(m_viewer->browser()->geometry(), QRect(QPoint(10, 125), QPoint(629, 459)));
    EXPECT_EQ(m_viewer->attachmentList()->geometry(), QRect(QPoint(120, 75), QPoint(629, 114)));
    // Nothing returns the viewer to welcome mode.
    m_viewer->ClearMessage();
    EXPECT_FALSE(m_viewer->isWelcomeMode());
}

TEST_F(MessageViewerTest, HeaderTextsArePaintedInsideTheHeaderBox)
{
    m_viewer->ClearMessage();
    m_viewer->SetHeaderTexts(qs("Subject line"), qs("from@example.test"), qs("to@example.test"),
                             qs("1/2/2024 10:00"));
    // Grabbed after the texts are set, so this image holds the painted header that the checks
    // below read.
    const QImage blank = m_viewer->grab().toImage();
    EXPECT_EQ(m_viewer->headerRect(), QRect(QPoint(6, 6), QPoint(793, 115)));
    // The border: shaded outer ring, black innermost ring.
    EXPECT_EQ(blank.pixelColor(0, 300), QColor(138, 146, 166));
    // Column 5 is the last of the border, as the header box starts at 6. Row 300 lies well below
    // the box, which ends at 115.
    EXPECT_EQ(blank.pixelColor(5, 300), QColor(Qt::black));

    // Text is drawn in the box, nowhere below it.
    auto darkPixels = [](const QImage &image, const QRect &area) {
        // Both loops include the last row and column, because QRect's right() and bottom() are
        // inclusive: QRect(15, 10, 100, 15) covers x 15 to 114 and y 10 to 24. Widget coordinates
        // index the image directly, which holds at a device pixel ratio of 1.
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                n += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        return n;
    };
    EXPECT_GT(darkPixels(blank, QRect(15, 10, 100, 15)), 0); // subject
    EXPECT_GT(darkPixels(blank, QRect(15, 29, 100, 15)), 0); // from
    EXPECT_GT(darkPixels(blank, QRect(16, 51, 90, 15)), 0);  // to
    const QRect datePlace = m_viewer->datePlace();
    EXPECT_GT(darkPixels(blank, datePlace), 0); // date, at the right of the box
    EXPECT_LE(datePlace.right(), m_viewer->headerRect().right());
    // With empty texts the same rows must hold no dark pixel, which shows that the ink counted
    // above came from the texts and not from the box itself.
    m_viewer->SetHeaderTexts({}, {}, {}, {});
    EXPECT_EQ(darkPixels(m_viewer->grab().toImage(), QRect(15, 10, 100, 60)), 0);
}

TEST_F(MessageViewerTest, AWholeRfcDateFitsItsPlaceBesideLongRecipients)
{
    m_viewer->ClearMessage();
    const QString date = qs("Wed, 22 Jul 2015 01:00:00 +0000");
    // Two hundred wide letters are far longer than the row, so the recipients would run into the
    // date unless they are cut short.
    m_viewer->SetHeaderTexts(qs("s"), qs("f"), QString(200, QLatin1Char('W')), date);
    const QImage image = m_viewer->grab().toImage();
    const QRect place = m_viewer->datePlace();
    const QFontMetrics metrics(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Checked first, because the ink measurements below mean little if the place is narrower than
    // the date.
    ASSERT_GE(place.width(), metrics.horizontalAdvance(date));

    // The ink of the date row from the place's left edge: the whole date, no more (the
    // recipients stop before it) and no less (nothing cut off at the box's edge).
    int first = -1;
    int last = -1;
    // The scan starts 6 pixels left of the place, so recipients that reach up to it would set
    // first too far left and fail the check below. Since x rises, first keeps the leftmost dark
    // column and last ends as the rightmost.
    for (int x = place.left() - 6; x <= m_viewer->headerRect().right(); ++x)
        for (int y = place.top(); y <= place.bottom(); ++y)
            if (qGray(image.pixel(x, y)) < 128) {
                first = first < 0 ? x : first;
                last = x;
            }
    // This also fails when nothing was drawn, since first is then still -1.
    ASSERT_GE(first, place.left());
    // The 4 pixels of slack leave room for faint edge pixels that miss the darkness limit.
    EXPECT_GE(last - first + 1, metrics.boundingRect(date).width() - 4);
    EXPECT_LT(last, m_viewer->headerRect().right());
}

TEST_F(MessageViewerTest, MessageShowsItsInlineImageAndListsEachAttachmentWhole)
{
    // The outer multipart holds a related pair, the HTML and its PNG, followed by two PDFs. The
    // HTML names no charset itself, so the accented letter depends on the part header. The second
    // PDF has no Content-Disposition, just a name with a comma in it.
    const QByteArray message = crlf("From: a@example.test\n"
                                    "To: b@example.test\n"
                                    "Subject: report\n"
                                    "MIME-Version: 1.0\n"
                                    "Content-Type: multipart/mixed; boundary=\"M\"\n"
                                    "\n"
                                    "--M\n"
                                    "Content-Type: multipart/related; boundary=\"R\"\n"
                                    "\n"
                                    "--R\n"
                                    "Content-Type: text/html; charset=utf-8\n"
                                    "\n"
                                    "<html><body><p id=\"t\">Caf\xc3\xa9 figures</p>"
                                    "<img id=\"logo\" src=\"cid:logo@x\">"
                                    "<img id=\"gone\" src=\"cid:missing@x\"></body></html>\n"
                                    "--R\n"
                                    "Content-Type: image/png\n"
                                    "Content-ID: <logo@x>\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n" +
                                    redPngBase64() +
                                    "\n"
                                    "--R--\n"
                                    "--M\n"
                                    "Content-Type: application/pdf; name=\"report.pdf\"\n"
                                    "Content-Disposition: attachment; filename=\"report.pdf\"\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "JVBERi0xLjQK\n"
                                    "--M\n"
                                    "Content-Type: application/pdf; name=\"a,b.pdf\"\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "JVBERi0xLjQK\n"
                                    "--M--\n");
    const QString mht = writeMessage(qs("Tmp1A.mht"), message);

    ASSERT_EQ(showMessage(mht), std::optional<bool>(true));
    QWebEnginePage *page = m_viewer->browser()->page();
    EXPECT_EQ(m_viewer->browser()->url().scheme(), qs(COrvotekWebBrowser::kScheme));
    EXPECT_EQ(runJs(page, qs("document.getElementById('t').textContent")).toString(),
              QString::fromUtf8("Caf\xc3\xa9 figures"));
    // Served from memory through our scheme; an id the message does not hold fails.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return runJs(page, qs("document.getElementById('logo').complete")).toBool(); },
        10000));
    // An image that failed to load also counts as complete, so the width decides: 2 is the PNG's
    // real width, while a broken image reports 0.
    EXPECT_EQ(runJs(page, qs("document.getElementById('logo').naturalWidth")).toInt(), 2);
    EXPECT_EQ(runJs(page, qs("document.getElementById('gone').naturalWidth")).toInt(), 0);

    // The list names what a memo of the message stores: the inline image too, under the
    // name the memo gives it.
    m_viewer->AddAttachments(CEmlConverter().GetAttachmentNameList(message));
    // The order is that of the parts in the message. The PNG has no name of its own and appears as
    // image001.png, and the comma must not split a,b.pdf into two entries.
    EXPECT_EQ(m_viewer->attachmentNames(),
              (QStringList{qs("image001.png"), qs("report.pdf"), qs("a,b.pdf")}));
    for (int i = 0; i < m_viewer->attachmentList()->count(); ++i)
        EXPECT_FALSE(m_viewer->attachmentList()->item(i)->icon().isNull());
    EXPECT_EQ(m_viewer->attachmentList()->viewMode(), QListView::ListMode);

    // A new message clears the list; the old one's parts are no longer served.
    const QUrl oldPart(
        m_viewer->browser()->url().toString().replace(qs("/page"), qs("/part/logo%40x")));
    // The old part's address had to be built before this load changes url(). It swaps /page for
    // /part/logo%40x, where %40 is the encoded @ of the Content-ID.
    ASSERT_EQ(showMessage(writeMessage(qs("Tmp1B.mht"), crlf("Subject: plain\n\nhello\n"))),
              std::optional<bool>(true));
    // No attachments were added for the second message, so the empty list is the work of
    // ClearMessage in showMessage.
    EXPECT_EQ(m_viewer->attachmentList()->count(), 0);
    EXPECT_EQ(runJs(page, qs("document.body.innerText")).toString().trimmed(), qs("hello"));
    QSignalSpy spy(m_viewer->browser(), &QWebEngineView::loadFinished);
    m_viewer->browser()->load(oldPart);
    // The load has to end and report failure; a timeout would give nullopt and fail the test.
    EXPECT_EQ(waitLoad(spy), std::optional<bool>(false));
}

TEST_F(MessageViewerTest, UnreadableMessageKeepsThePreviousPage)
{
    // The welcome load must be finished and taken from the spy first, or its signal would be
    // mistaken below for a load started by the missing file.
    QSignalSpy spy(m_viewer->browser(), &QWebEngineView::loadFinished);
    ASSERT_EQ(waitLoad(spy), std::optional<bool>(true));
    const QUrl before = m_viewer->browser()->url();
    EXPECT_FALSE(m_viewer->ShowPage(m_dir.filePath(qs("missing.mht"))));
    // Success here means that 300 ms pass without another loadFinished.
    EXPECT_FALSE(spy.wait(300));
    EXPECT_EQ(m_viewer->browser()->url(), before);
}

TEST_F(MessageViewerTest, RemoteContentScriptsAndLinksGoNowhere)
{
    LoopbackServer server;
    ASSERT_TRUE(server.listening());
    const QByteArray base = server.base().toLatin1();
    // Each element tries another way out: stylesheet, timed refresh, link, remote image, local
    // file, frame and script. The inline script and the onerror handler both set data-ran, so one
    // attribute tells whether any script ran. The link is a block 200 pixels high at the top of a
    // body without margin, which gives the clicks below a sure target.
    const QByteArray html =
        "<html><head><link rel=\"stylesheet\" href=\"" + base +
        "/style.css\">"
        "<meta http-equiv=\"refresh\" content=\"1;url=" +
        base +
        "/refresh\"></head>"
        "<body style=\"margin:0\">"
        "<a id=\"link\" href=\"" +
        base +
        "/clicked\" style=\"display:block;height:200px\">link</a>"
        "<img id=\"remote\" src=\"" +
        base +
        "/remote.png\">"
        "<img id=\"local\" src=\"file://" +
        m_welcome.toUtf8() +
        "\">"
        "<iframe src=\"" +
        base +
        "/frame\"></iframe>"
        "<script src=\"" +
        base +
        "/script.js\"></script>"
        "<script>document.body.setAttribute('data-ran', 'yes');</script>"
        "<img src=\"x\" onerror=\"document.body.setAttribute('data-ran', 'yes')\">"
        "</body></html>";
    // Only the headers pass through crlf(), as the HTML is a single line without any LF.
    const QByteArray message = crlf("Subject: remote\nContent-Type: text/html\n\n") + html + "\r\n";

    {
        // Control: an ordinary view with scripts on fetches all of it and runs the script,
        // so the silence below is the viewer's doing.
        QWebEngineView plain;
        plain.resize(400, 300);
        plain.show();
        QSignalSpy spy(&plain, &QWebEngineView::loadFinished);
        // The base address makes the page belong to the loopback server, so the relative image x
        // is also requested from there.
        plain.setHtml(QString::fromUtf8(html), QUrl(server.base() + qs("/")));
        (void)waitLoad(spy);
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connections() >= 3; }, 10000));
        EXPECT_TRUE(runJs(plain.page(), qs("document.body.hasAttribute('data-ran')")).toBool());
    }
    // Lets connections still on their way from the control view be counted before the reset, so
    // they are not held against the viewer. The view itself is already destroyed, so its refresh
    // can no longer fire.
    QTest::qWait(200);
    server.resetCount();

    ASSERT_EQ(showMessage(writeMessage(qs("Tmp2.mht"), message)), std::optional<bool>(true));
    COrvotekWebBrowser *browser = m_viewer->browser();
    const QUrl shown = browser->url();
    EXPECT_EQ(runJs(browser->page(), qs("document.getElementById('link').textContent")).toString(),
              qs("link"));

    // Click the link, ask for a context menu, and give the refresh time to fire.
    QWidget *surface = browser->focusProxy() ? browser->focusProxy() : browser;
    // The clicks go to the focus proxy if there is one, because a web view takes its input through
    // an inner widget. The point 50, 50 lies on the link.
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(surface, Qt::RightButton, {}, QPoint(50, 50));
    // Must stay longer than the page's refresh delay of 1 second; otherwise the count below would
    // prove nothing about the refresh.
    QTest::qWait(2500);

    EXPECT_EQ(server.connections(), 0);
    EXPECT_GE(browser->blockedRequestCount(), 1); // the file: image, refused by us
    EXPECT_EQ(browser->url(), shown);
    EXPECT_FALSE(runJs(browser->page(), qs("document.body.hasAttribute('data-ran')")).toBool());
    EXPECT_EQ(runJs(browser->page(), qs("document.getElementById('local').naturalWidth")).toInt(),
              0);
    // An open context menu is a top-level widget. Visibility is checked too, since a QMenu may
    // exist without being open.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QMenu *>(w) && w->isVisible()) << "a context menu opened";
}

TEST(ViewerSettingsTest, DefaultAddressesAreTheShippedWelcomePage)
{
    QTemporaryDir dir;
    QSettings store(dir.filePath(qs("s.ini")), QSettings::IniFormat);
    AppSettings settings(store);
    settings.setProgramFolder(dir.path());
    const QString page = dir.filePath(qs("welcome.html"));
    EXPECT_EQ(settings.productPage(), page);
    EXPECT_EQ(settings.companyWebsite(), page);
    // The first two getters return a plain path, while the mail addresses are file URLs with a
    // fragment that jumps to a section of the same page.
    EXPECT_EQ(settings.supportMail(), QUrl::fromLocalFile(page).toString() + qs("#support"));
    EXPECT_EQ(settings.salesMail(), QUrl::fromLocalFile(page).toString() + qs("#sales"));

    // Written straight to the store after AppSettings was built, so the getter has to read the
    // store on each call for the new value to show.
    store.setValue(qs("Addresses/ProductPage"), qs("/opt/page.html"));
    EXPECT_EQ(settings.productPage(), qs("/opt/page.html"));
}

TEST(ViewerSettingsTest, ShippedWelcomePageExists)
{
    // The build must define the macro as a quoted string, since it is joined to the path as
    // adjacent literals.
    const QByteArray page = testsupport::readFile(qs(EML2NSF_BINARY_DIR "/bin/welcome.html"));
    // These ids are the targets of the #support and #sales fragments in the default mail
    // addresses; renaming one breaks its link.
    EXPECT_TRUE(page.contains("id=\"support\"") && page.contains("id=\"sales\""));
    EXPECT_FALSE(page.contains("http:") || page.contains("https:") || page.contains("<script"));
}

// Points the product page setting at a file under the fixture's path, so the test can tell that
// the viewer took its address from the settings. The file is not created here, as the test
// compares the address and not the content.
class FrameViewerTest : public FrameFixture {
    void configureSettings(QSettings &settings) override
    {
        settings.setValue(qs("Addresses/ProductPage"), path(qs("product.html")));
    }
};

TEST_F(FrameViewerTest, FileViewerPageIsTheViewerOnTheProductPage)
{
    COutputWnd *output = frame().m_pOutputWnd;
    COrvoStaticViewer *viewer = output->viewer();
    // Fatal on null, because the viewer is dereferenced below.
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(frame().m_pPreview, viewer);
    EXPECT_EQ(output->tabs()->widget(1), viewer);
    EXPECT_EQ(output->tabs()->tabText(1), qs("File Viewer"));
    EXPECT_TRUE(viewer->isWelcomeMode());
    EXPECT_EQ(viewer->browser()->currentAddress(), QUrl::fromLocalFile(path(qs("product.html"))));
}

} // namespace
