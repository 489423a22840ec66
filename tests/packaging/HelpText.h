#pragma once

#include <QString>
#include <QStringList>

/// @short What the program's own --help says: its commands, and the options each names.
/// The manual page and the completion are checked against it, so neither drifts.
namespace helptext {

/// The command names `eml2nsf --help` lists.
QStringList commands();
/// Every option (`--into`, `-v`) the text names, once each, in order.
QStringList options(const QString &help);
/// `eml2nsf COMMAND --help`, or `eml2nsf --help` for an empty command.
QString help(const QString &command);
/// Whether `text` names `option` as a whole word (`--html` is not in `--html-page`).
bool namesOption(const QString &text, const QString &option);

} // namespace helptext
