#pragma once

#include <QString>
#include <QStringList>

namespace mime {

/// Splits the text of an address field ("Ann <a@x>, \"Doe, J\" <j@y>, group: b@z;")
/// into one entry per address, each written as the mail reader shows it (display name
/// quoted where it must be, never encoded). A comma inside a quoted display name does
/// not split. Text that holds no address at all comes back whole as its one entry, so
/// nothing of the field is lost; empty text gives no entry.
QStringList splitAddresses(const QString &field);

} // namespace mime
