#pragma once

#include <QByteArrayView>
#include <QString>

/// The readable text of an RTF document: its paragraphs, tabs and characters (code page
/// escapes and \u characters decoded), without font tables, pictures, fields' codes or
/// any other destination a reader does not show. Damaged RTF gives what could be read.
QString rtfToText(QByteArrayView rtf);
