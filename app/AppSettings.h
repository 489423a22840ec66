#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSettings;

/// @short The few values the application keeps between runs: the look number the
/// window was last drawn with, the window's workspace (place, panes, page in front), and
/// the addresses it opens (product page, the maker's web site, support and sales mail).
/// Run settings (folders, output) are not kept.
///
/// Production code opens the per-user store of the organisation
/// "OrvotekEMLtoNSFconvv1.0"; tests hand in a QSettings on a temporary file.
class AppSettings {
public:
    static constexpr const char *kOrganisation = "OrvotekEMLtoNSFconvv1.0";
    static constexpr const char *kApplication = "Orvotek EML to NSF Converter";
    static constexpr int kDefaultAppLook = 215;
    /// The product's page, shipped beside the program: the default of every address.
    static constexpr const char *kWelcomePageFileName = "welcome.html";

    /// Uses `settings` without owning it.
    explicit AppSettings(QSettings &settings);
    /// The user's own store under the organisation and application names above.
    static std::unique_ptr<QSettings> openUserStore();

    int appLook() const;
    void setAppLook(int look);

    /// How the user left the window: its place and size, the panes' places and sizes,
    /// and the output pane's page in front (-1 when none is stored). Opaque to us apart
    /// from the page; the window checks what it reads back.
    struct Workspace {
        QByteArray geometry;
        QByteArray state;
        int outputPage = -1;
    };
    Workspace workspace() const;
    void setWorkspace(const Workspace &workspace);

    /// The folder the shipped pages are looked for in; the program's own when not set.
    void setProgramFolder(const QString &folder) { m_programFolder = folder; }
    /// The shipped welcome page in the program folder.
    QString welcomePagePath() const;

    /// Opened in the browser when the application closes, and the viewer's welcome
    /// page. Defaults to the shipped welcome page.
    QString productPage() const;
    /// The About box's three links: a web address and two mail addresses. Each defaults
    /// to a section of the shipped welcome page, so no default leads off the machine.
    QString companyWebsite() const;
    QString supportMail() const;
    QString salesMail() const;

    QSettings &store() { return m_settings; }

private:
    QString text(const char *key, const QString &fallback) const;

    QSettings &m_settings;
    QString m_programFolder;
};
