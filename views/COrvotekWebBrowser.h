#pragma once

#include "convert/PreviewDocument.h"

#include <QUrl>
#include <QWebEngineView>

#include <memory>

class QWebEngineProfile;
class PreviewSchemeHandler;
class LocalOnlyInterceptor;

/// @short The embedded browser of the message viewer: shows a saved message as a page
/// and local pages of our own, and nothing from anywhere else.
///
/// A ".mht" path is read and turned into a page with its inline parts served from
/// memory through a URL scheme of our own; other local files load as files. Mail is
/// untrusted, so scripts are off, every request other than for the page in view and
/// its own parts is blocked, link clicks go nowhere, and there is no context menu and no
/// Alt shortcut. Each browser has a private, off-the-record profile.
class COrvotekWebBrowser : public QWebEngineView {
    Q_OBJECT
public:
    /// The scheme the message pages and their parts are served under.
    static constexpr const char *kScheme = "orvo-preview";

    /// Makes the scheme known to the web engine. Must run before the QApplication is
    /// created (the engine reads the list once); later calls do nothing.
    static void RegisterSchemes();

    explicit COrvotekWebBrowser(QWidget *parent = nullptr);
    ~COrvotekWebBrowser() override;

    /// Shows a message file (".mht", any case), a local file, or a "file:" URL. False, and
    /// the current page kept, when a message file cannot be read or the address is of
    /// any other kind.
    bool Navigate(const QString &pathOrUrl);

    /// Requests refused since creation: remote addresses, other files, unknown parts.
    int blockedRequestCount() const;
    /// The address of the page last navigated to (our scheme for a message).
    QUrl currentAddress() const { return m_allowedMainUrl; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool isAllowedRequest(const QUrl &url) const;
    bool isAllowedNavigation(const QUrl &url, bool isMainFrame) const;
    void watchChild(QObject *child);

    friend class LocalOnlyInterceptor;
    friend class PreviewPage;

    QWebEngineProfile *m_profile = nullptr;
    std::unique_ptr<PreviewSchemeHandler> m_handler;
    std::unique_ptr<LocalOnlyInterceptor> m_interceptor;
    QUrl m_allowedMainUrl; ///< the one page this browser may show now
    int m_generation = 0;
};
