#pragma once

#include <QString>

/// Developer entry: turns one .eml file into one memo of `into` (created from the
/// template beside the program when missing), filed in a folder named after the
/// file's folder. Prints what happened; returns a cli::ExitCode.
int convertSingleFile(const QString &eml, const QString &into, bool html);
