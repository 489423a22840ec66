#pragma once

#include <QString>

#include <memory>

class QSettings;

/// @short The few values the application keeps between runs: the look number the
/// window was last drawn with, and the addresses it opens (product page, the maker's
/// web site, support and sales mail). Run settings (folders, output) are not kept.
///
/// Production code opens the per-user store of the organisation
/// "OrvotekEMLtoNSFconvv1.0"; tests hand in a QSettings on a temporary file.
class AppSettings {
public:
    static constexpr const char *kOrganisation = "OrvotekEMLtoNSFconvv1.0";
    static constexpr const char *kApplication = "Orvotek EML to NSF Converter";
    static constexpr int kDefaultAppLook = 215;

    /// Uses `settings` without owning it.
    explicit AppSettings(QSettings &settings);
    /// The user's own store under the organisation and application names above.
    static std::unique_ptr<QSettings> openUserStore();

    int appLook() const;
    void setAppLook(int look);

    /// Opened in the browser when the application closes.
    QString productPage() const;
    /// The About box's three links: a web address and two mail addresses.
    QString companyWebsite() const;
    QString supportMail() const;
    QString salesMail() const;

    QSettings &store() { return m_settings; }

private:
    QString text(const char *key, const char *fallback) const;

    QSettings &m_settings;
};
