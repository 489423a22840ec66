#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

/// The character set an HTML document declares for itself, and that declaration made
/// true again once the document is stored in another encoding.
namespace htmlcharset {

/// The charset a `<meta charset>` or `<meta http-equiv="Content-Type" content="...;
/// charset=...">` near the start of the document names, lower case; empty when none.
QByteArray declared(QByteArrayView html);

/// The document with every such declaration naming UTF-8, so a viewer that follows the
/// tag reads the stored UTF-8 as UTF-8.
QString declaringUtf8(const QString &html);

} // namespace htmlcharset
