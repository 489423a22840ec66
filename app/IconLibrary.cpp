/*
 * Renders the built-in SVG images by base name: icon() collects four square renderings from
 * pixmap(), which finds the image through resourcePath().
 */
#include "app/IconLibrary.h"

#include <QPainter>
#include <QSvgRenderer>

namespace IconLibrary {

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QPixmap pixmap(const QString &name, QSize size)
{
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid() || size.isEmpty())
        return {};
    QPixmap out(size);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    renderer.render(&painter);
    return out;
}

QIcon icon(const QString &name)
{
    QIcon out;
    for (const int side : {16, 24, 32, 48}) {
        const QPixmap p = pixmap(name, QSize(side, side));
        // One failed size makes the whole icon null, so a caller never gets a partly filled one.
        if (p.isNull())
            return {};
        out.addPixmap(p);
    }
    return out;
}

} // namespace IconLibrary
