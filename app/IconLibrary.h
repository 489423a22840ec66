#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

/// @short The program's own images (SVG files under res/icons, compiled into the
/// program), rendered with Qt SVG at the sizes the window asks for.
namespace IconLibrary {

/// Resource path of an image by its base name, e.g. "open" -> ":/icons/open.svg".
QString resourcePath(const QString &name);
/// An icon holding renderings at 16, 24, 32 and 48 pixels; null when the image is missing.
QIcon icon(const QString &name);
/// One rendering of `size` pixels, transparent around the drawing; null when missing.
QPixmap pixmap(const QString &name, QSize size);

} // namespace IconLibrary
