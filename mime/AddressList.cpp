#include "mime/AddressList.h"

#include "mime/GMimeSupport_p.h"

namespace mime {

namespace {

void appendAddresses(InternetAddressList *list, QStringList *out)
{
    const int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            // The members count, not the group's label: a memo lists people.
            appendAddresses(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)),
                            out);
            continue;
        }
        char *text = internet_address_to_string(address, nullptr, FALSE);
        const QString entry = QString::fromUtf8(text).trimmed();
        g_free(text);
        if (!entry.isEmpty())
            out->append(entry);
    }
}

} // namespace

QStringList splitAddresses(const QString &field)
{
    const QString trimmed = field.trimmed();
    if (trimmed.isEmpty())
        return {};
    detail::ensureGMimeInitialised();
    const QByteArray utf8 = trimmed.toUtf8();
    detail::GObjectPtr<InternetAddressList> list(
        internet_address_list_parse(nullptr, utf8.constData()));
    QStringList out;
    if (list)
        appendAddresses(list.get(), &out);
    if (out.isEmpty())
        out.append(trimmed);
    return out;
}

} // namespace mime
