#pragma once

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QWidget>

/// @short Dialog units to pixels, as dialog templates are laid out: 4 horizontal units per
/// average character width and 8 vertical units per line height of the widget's font.
///
/// The dialogs keep the positions and sizes they have always had, in these units, so they
/// scale with the font rather than with a pixel grid.
inline QRect dialogUnitsRect(const QWidget &dialog, int x, int y, int w, int h)
{
    // Dialog base units from the font: the average width of the Latin letters and the
    // line height.
    const QFontMetrics fm(dialog.font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int baseX = (fm.horizontalAdvance(letters) / 26 + 1) / 2;
    const int baseY = fm.height();
    const auto px = [](int units, int base, int per) { return (units * base + per / 2) / per; };
    return {px(x, baseX, 4), px(y, baseY, 8), px(w, baseX, 4), px(h, baseY, 8)};
}

/// Widens every label, radio button and check box of `dialog` that is narrower than its
/// text: the units were laid out for a narrower font than the desktop may give, and a
/// cut-off choice ("Save item content in html forma") reads as a fault.
inline void widenToFitText(QWidget &dialog)
{
    for (QWidget *child : dialog.findChildren<QWidget *>()) {
        if (!child->inherits("QLabel") && !child->inherits("QRadioButton") &&
            !child->inherits("QCheckBox"))
            continue;
        const int wanted = child->sizeHint().width();
        if (child->width() < wanted)
            child->resize(wanted, child->height());
    }
}
