/*
 * Shows an address as a link-like button and, on each click, passes the prefix and address last
 * set to the desktop interface, ignoring its result.
 */
#include "app/COrvoLinkButton.h"

#include "app/IUserInterface.h"

COrvoLinkButton::COrvoLinkButton(IUserInterface &ui, QWidget *parent)
    : QPushButton(parent), m_ui(ui)
{
    setFlat(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QPushButton { color: #0645ad; text-decoration: underline; border: none;"
                       " text-align: left; padding: 0px; }"
                       "QPushButton:hover { color: #0b0080; }"));
    connect(this, &QPushButton::clicked, this, [this] { (void)m_ui.shellOpen(target()); });
}

void COrvoLinkButton::setAddress(const QString &prefix, const QString &address)
{
    m_prefix = prefix;
    m_address = address;
    setText(address);
}

void COrvoLinkButton::sizeToContent()
{
    // Allows 4 pixels beyond the text's advance width. Call it after setAddress, which does not
    // resize the button itself.
    resize(fontMetrics().horizontalAdvance(text()) + 4, height());
}
