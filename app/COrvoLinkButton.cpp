#include "app/COrvoLinkButton.h"

#include "app/IUserInterface.h"

#include <algorithm>
#include <limits>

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

void COrvoLinkButton::setAddress(const QString &prefix, const QString &address,
                                 const QString &label)
{
    m_prefix = prefix;
    m_address = address;
    m_label = label.isEmpty() ? address : label;
    setText(m_label);
}

void COrvoLinkButton::sizeToContent()
{
    constexpr int kPadding = 4;
    constexpr int kRightMargin = 8;
    const int room = parentWidget() ? parentWidget()->width() - x() - kRightMargin
                                    : std::numeric_limits<int>::max();
    const int wanted = fontMetrics().horizontalAdvance(m_label) + kPadding;
    if (wanted <= room) {
        setText(m_label);
        resize(wanted, height());
        return;
    }
    setText(fontMetrics().elidedText(m_label, Qt::ElideMiddle, std::max(0, room - kPadding)));
    resize(std::max(0, room), height());
}
