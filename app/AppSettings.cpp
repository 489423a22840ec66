#include "app/AppSettings.h"

#include <QSettings>

namespace {
constexpr const char *kKeyAppLook = "ApplicationLook";
constexpr const char *kKeyProductPage = "Addresses/ProductPage";
constexpr const char *kKeyWebsite = "Addresses/CompanyWebsite";
constexpr const char *kKeySupportMail = "Addresses/SupportMail";
constexpr const char *kKeySalesMail = "Addresses/SalesMail";

constexpr const char *kDefaultProductPage = "https://www.orvotek.com/eml-to-nsf-converter.html";
constexpr const char *kDefaultWebsite = "https://www.orvotek.com";
constexpr const char *kDefaultSupportMail = "support@orvotek.com";
constexpr const char *kDefaultSalesMail = "sales@orvotek.com";
} // namespace

AppSettings::AppSettings(QSettings &settings) : m_settings(settings) {}

std::unique_ptr<QSettings> AppSettings::openUserStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kOrganisation),
                                       QString::fromLatin1(kApplication));
}

int AppSettings::appLook() const
{
    bool ok = false;
    const int look = m_settings.value(QLatin1String(kKeyAppLook), kDefaultAppLook).toInt(&ok);
    return ok ? look : kDefaultAppLook;
}

void AppSettings::setAppLook(int look)
{
    m_settings.setValue(QLatin1String(kKeyAppLook), look);
    m_settings.sync();
}

QString AppSettings::productPage() const { return text(kKeyProductPage, kDefaultProductPage); }
QString AppSettings::companyWebsite() const { return text(kKeyWebsite, kDefaultWebsite); }
QString AppSettings::supportMail() const { return text(kKeySupportMail, kDefaultSupportMail); }
QString AppSettings::salesMail() const { return text(kKeySalesMail, kDefaultSalesMail); }

QString AppSettings::text(const char *key, const char *fallback) const
{
    const QString value = m_settings.value(QLatin1String(key)).toString().trimmed();
    return value.isEmpty() ? QString::fromLatin1(fallback) : value;
}
