#include "views/COrvotekWebBrowser.h"

#include <QBuffer>
#include <QChildEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

Q_LOGGING_CATEGORY(lcPreviewConsole, "eml2nsf.preview.console", QtWarningMsg)

namespace {

QByteArray schemeName()
{
    return QByteArray(COrvotekWebBrowser::kScheme);
}

/// "orvo-preview:/<generation>/" : every address of one message starts so. A new
/// message gets a new generation, so nothing of the last one is served or cached.
QString generationPrefix(int generation)
{
    return QStringLiteral("%1:/%2/")
        .arg(QLatin1String(COrvotekWebBrowser::kScheme))
        .arg(generation);
}

QUrl withoutFragment(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace

/// Serves the message in view: its page and the parts it refers to, from memory.
class PreviewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    void setDocument(int generation, PreviewDocument document)
    {
        m_generation = generation;
        m_document = std::move(document);
    }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        // Path "/<generation>/page" or "/<generation>/part/<percent-encoded id>".
        const QString path = job->requestUrl().path(QUrl::FullyEncoded);
        const QString prefix = QStringLiteral("/%1/").arg(m_generation);
        if (m_generation == 0 || !path.startsWith(prefix)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QString rest = path.mid(prefix.size());
        if (rest == QLatin1String("page")) {
            reply(job, "text/html;charset=utf-8", m_document.html());
            return;
        }
        if (rest.startsWith(QLatin1String("part/"))) {
            const QByteArray id = QByteArray::fromPercentEncoding(rest.mid(5).toUtf8());
            if (const auto part = m_document.part(id)) {
                reply(job, part->mediaType, part->bytes);
                return;
            }
        }
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    }

private:
    static void reply(QWebEngineUrlRequestJob *job, const QByteArray &type, const QByteArray &bytes)
    {
        auto *buffer = new QBuffer(job); // the job owns what it reads from
        buffer->setData(bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(type, buffer);
    }

    int m_generation = 0;
    PreviewDocument m_document;
};

/// Lets through only what the browser itself asked for: the page in view and, for a
/// message, its own parts. Everything a message names on its own (web addresses, local
/// files, other schemes) is blocked.
class LocalOnlyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit LocalOnlyInterceptor(COrvotekWebBrowser &browser) : m_browser(browser) {}

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!m_browser.isAllowedRequest(info.requestUrl())) {
            info.block(true);
            ++m_blocked;
        }
    }

    int blocked() const { return m_blocked; }

private:
    COrvotekWebBrowser &m_browser;
    int m_blocked = 0;
};

/// Refuses every navigation the browser did not start itself: link clicks, form posts,
/// redirects and refreshes. New windows are never created (the base class answers none).
class PreviewPage : public QWebEnginePage {
public:
    PreviewPage(QWebEngineProfile *profile, COrvotekWebBrowser &browser)
        : QWebEnginePage(profile, &browser), m_browser(browser)
    {
    }

protected:
    // The page's console speaks of what was blocked ("Unsafe attempt to load URL ...",
    // "Blocked script execution ..."): that is the preview doing its job, not news for
    // the user on standard error. Kept under a category of its own for debugging.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                  int lineNumber, const QString &sourceId) override
    {
        qCDebug(lcPreviewConsole).noquote() << sourceId << lineNumber << message;
    }

    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked || type == NavigationTypeFormSubmitted)
            return false;
        return m_browser.isAllowedNavigation(url, isMainFrame);
    }

private:
    COrvotekWebBrowser &m_browser;
};

void COrvotekWebBrowser::RegisterSchemes()
{
    // The engine shares its GL context with the widgets; it must be asked for up front.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (QWebEngineUrlScheme::schemeByName(schemeName()).name() == schemeName())
        return;
    QWebEngineUrlScheme scheme(schemeName());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local: a page of ours cannot be reached from the web, and a local page cannot
    // reach remote addresses. A local page may load only local resources at all with
    // LocalAccessAllowed, its own parts included; files stay out through the settings
    // and the interceptor.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

COrvotekWebBrowser::COrvotekWebBrowser(QWidget *parent) : QWebEngineView(parent)
{
    setObjectName(QStringLiteral("orvotekWebBrowser"));
    setContextMenuPolicy(Qt::NoContextMenu);

    // A profile of its own, off the record: no cookies, cache or history on disk, and
    // the scheme handler and interceptor apply to this browser only.
    m_profile = new QWebEngineProfile(this);
    m_handler = std::make_unique<PreviewSchemeHandler>();
    m_interceptor = std::make_unique<LocalOnlyInterceptor>(*this);
    m_profile->installUrlSchemeHandler(schemeName(), m_handler.get());
    m_profile->setUrlRequestInterceptor(m_interceptor.get());

    QWebEngineSettings *settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);

    setPage(new PreviewPage(m_profile, *this));
    installEventFilter(this);
    for (QObject *child : children())
        watchChild(child);
}

COrvotekWebBrowser::~COrvotekWebBrowser()
{
    // The page must go before its profile; both before the handler and interceptor.
    delete page();
    delete m_profile;
    m_profile = nullptr;
}

bool COrvotekWebBrowser::Navigate(const QString &pathOrUrl)
{
    QUrl url;
    if (pathOrUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        url = QUrl(pathOrUrl);
    else
        url = QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
    if (!url.isValid() || !url.isLocalFile() || url.toLocalFile().isEmpty())
        return false;

    const QString path = url.toLocalFile();
    if (path.endsWith(QLatin1String(".mht"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return false;
        ++m_generation;
        const QString prefix = generationPrefix(m_generation);
        m_handler->setDocument(m_generation,
                               PreviewDocument::build(bytes, prefix + QStringLiteral("part/")));
        m_allowedMainUrl = QUrl(prefix + QStringLiteral("page"));
    } else {
        m_allowedMainUrl = withoutFragment(url);
    }
    load(m_allowedMainUrl);
    return true;
}

int COrvotekWebBrowser::blockedRequestCount() const
{
    return m_interceptor->blocked();
}

bool COrvotekWebBrowser::isAllowedRequest(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String(kScheme)) {
        // Only the message in view; its handler also refuses what it does not hold.
        return m_allowedMainUrl.scheme() == scheme &&
               url.path().startsWith(QStringLiteral("/%1/").arg(m_generation));
    }
    if (scheme == QLatin1String("file"))
        return withoutFragment(url) == m_allowedMainUrl; // the local page itself, nothing beside it
    // Self-contained: an inline image in the page's own text, the empty page.
    return scheme == QLatin1String("data") || scheme == QLatin1String("about");
}

bool COrvotekWebBrowser::isAllowedNavigation(const QUrl &url, bool isMainFrame) const
{
    if (isMainFrame)
        return withoutFragment(url) == m_allowedMainUrl;
    // A frame inside the page may show the message's own parts or nothing.
    return url.scheme() == QLatin1String("about") || isAllowedRequest(url);
}

bool COrvotekWebBrowser::event(QEvent *event)
{
    // The engine draws into a child widget it creates later; that child takes the input.
    if (event->type() == QEvent::ChildAdded)
        watchChild(static_cast<QChildEvent *>(event)->child());
    return QWebEngineView::event(event);
}

void COrvotekWebBrowser::watchChild(QObject *child)
{
    if (child && child->isWidgetType()) {
        child->removeEventFilter(this);
        child->installEventFilter(this);
    }
}

bool COrvotekWebBrowser::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        // No context menu, and no back/forward from the extra mouse buttons.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::MiddleButton)
            return true;
        break;
    }
    case QEvent::ContextMenu:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers().testFlag(Qt::AltModifier) || key->key() == Qt::Key_Alt ||
            key->key() == Qt::Key_AltGr)
            return true;
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}
