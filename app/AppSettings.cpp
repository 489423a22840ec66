#include "app/AppSettings.h"

#include "core/ProgramFiles.h"

#include <QSettings>
#include <QUrl>

namespace {
constexpr const char *kKeyAppLook = "ApplicationLook";
constexpr const char *kKeyWorkspaceGeometry = "Workspace/Geometry";
constexpr const char *kKeyWorkspaceState = "Workspace/State";
constexpr const char *kKeyWorkspaceOutputPage = "Workspace/OutputPage";
constexpr const char *kKeyProductPage = "Addresses/ProductPage";
constexpr const char *kKeyWebsite = "Addresses/CompanyWebsite";
constexpr const char *kKeySupportMail = "Addresses/SupportMail";
constexpr const char *kKeySalesMail = "Addresses/SalesMail";
} // namespace

AppSettings::AppSettings(QSettings &settings) : m_settings(settings) {}

std::unique_ptr<QSettings> AppSettings::openUserStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kOrganisation),
                                       QString::fromLatin1(kApplication));
}

// A missing key gives the default 215; a stored "abc" fails the conversion, clears ok and gives
// 215 as well.
int AppSettings::appLook() const
{
    bool ok = false;
    const int look = m_settings.value(QLatin1String(kKeyAppLook), kDefaultAppLook).toInt(&ok);
    return ok ? look : kDefaultAppLook;
}

void AppSettings::setAppLook(int look)
{
    m_settings.setValue(QLatin1String(kKeyAppLook), look);
    // Writes to the store now instead of leaving it to a later flush, so the number survives if
    // the program ends abruptly.
    m_settings.sync();
}

AppSettings::Workspace AppSettings::workspace() const
{
    Workspace workspace;
    workspace.geometry = m_settings.value(QLatin1String(kKeyWorkspaceGeometry)).toByteArray();
    workspace.state = m_settings.value(QLatin1String(kKeyWorkspaceState)).toByteArray();
    bool ok = false;
    const int page = m_settings.value(QLatin1String(kKeyWorkspaceOutputPage)).toInt(&ok);
    workspace.outputPage = ok ? page : -1;
    return workspace;
}

void AppSettings::setWorkspace(const Workspace &workspace)
{
    m_settings.setValue(QLatin1String(kKeyWorkspaceGeometry), workspace.geometry);
    m_settings.setValue(QLatin1String(kKeyWorkspaceState), workspace.state);
    m_settings.setValue(QLatin1String(kKeyWorkspaceOutputPage), workspace.outputPage);
    m_settings.sync();
}

QString AppSettings::welcomePagePath() const
{
    return programfiles::locate(QString::fromLatin1(kWelcomePageFileName), m_programFolder);
}

// The defaults are pages shipped with the program: an address of a site or mailbox we
// do not run could be taken over by anyone, and would then be what the program opens.
QString AppSettings::productPage() const
{
    return text(kKeyProductPage, welcomePagePath());
}

QString AppSettings::companyWebsite() const
{
    return text(kKeyWebsite, welcomePagePath());
}

QString AppSettings::supportMail() const
{
    // A fragment needs a URL, so the path is converted first: /opt/app/welcome.html becomes a file
    // URL ending in welcome.html#support.
    return text(kKeySupportMail,
                QUrl::fromLocalFile(welcomePagePath()).toString() + QStringLiteral("#support"));
}

QString AppSettings::salesMail() const
{
    return text(kKeySalesMail,
                QUrl::fromLocalFile(welcomePagePath()).toString() + QStringLiteral("#sales"));
}

QString AppSettings::text(const char *key, const QString &fallback) const
{
    // A value made of blanks alone trims to empty and counts as not set.
    const QString value = m_settings.value(QLatin1String(key)).toString().trimmed();
    return value.isEmpty() ? fallback : value;
}
