#include "app/CRibbonBarCls.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The colours of the blue-grey look the window has always used.
constexpr const char *kStyle = R"(
#ribbonBar { background: #293955; }
#ribbonCategoryTab {
    background: #e9ecee; color: #1e1e1e; padding: 3px 14px;
    border-top-left-radius: 3px; border-top-right-radius: 3px;
}
#ribbonPanelArea { background: #e9ecee; border-bottom: 1px solid #8e9bbc; }
QWidget[ribbonRole="panel"] { border-right: 1px solid #b7c0d2; }
QLabel[ribbonRole="caption"] { color: #3b4a64; padding: 1px 4px 2px 4px; background: #d5dbe6; }
#ribbonBar QToolButton { border: 1px solid transparent; border-radius: 2px; padding: 2px 3px; color: #1e1e1e; }
#ribbonBar QToolButton:hover { background: #fff4cc; border-color: #e5c365; }
#ribbonBar QToolButton:pressed { background: #ffe8a6; border-color: #c2a24a; }
#ribbonBar QToolButton:disabled { color: #8d8d8d; }
#ribbonApplicationButton { border: none; background: transparent; }
#ribbonApplicationButton:hover { background: #3c5078; border-radius: 21px; }
)";
} // namespace

CRibbonBarCls::CRibbonBarCls(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ribbonBar"));
    // A QWidget subclass does not paint a style sheet background by default, so without this the
    // bar's own colour would be missing.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString::fromLatin1(kStyle));

    m_appButton = new QToolButton(this);
    m_appButton->setObjectName(QStringLiteral("ribbonApplicationButton"));
    m_appButton->setFixedSize(kApplicationButtonSize, kApplicationButtonSize);
    // Leaves 3 pixels around the image on every side: 42 - 6 = 36.
    m_appButton->setIconSize(QSize(kApplicationButtonSize - 6, kApplicationButtonSize - 6));
    m_appButton->setAutoRaise(true);
    m_appButton->setPopupMode(QToolButton::InstantPopup); // and no menu is ever attached

    m_categoryTab = new QLabel(this);
    m_categoryTab->setObjectName(QStringLiteral("ribbonCategoryTab"));

    auto *panelArea = new QWidget(this);
    panelArea->setObjectName(QStringLiteral("ribbonPanelArea"));
    panelArea->setAttribute(Qt::WA_StyledBackground);
    m_panelRow = new QHBoxLayout(panelArea);
    m_panelRow->setContentsMargins(4, 3, 4, 3);
    m_panelRow->setSpacing(0);
    // This stretch stays the last item of the row: it takes the spare width and so keeps the
    // panels packed to the left. addPanel relies on it when it works out where to insert.
    m_panelRow->addStretch(1);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(4, 4, 0, 0);
    tabRow->addWidget(m_appButton, 0, Qt::AlignBottom);
    tabRow->addSpacing(6);
    tabRow->addWidget(m_categoryTab, 0, Qt::AlignBottom);
    tabRow->addStretch(1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(tabRow);
    column->addWidget(panelArea);
}

void CRibbonBarCls::setApplicationButton(const QIcon &icon, const QString &toolTip)
{
    m_appButton->setIcon(icon);
    m_appButton->setText(QString());
    m_appButton->setToolTip(toolTip);
}

void CRibbonBarCls::setApplicationMenu(QMenu *menu)
{
    m_appButton->setMenu(menu);
    m_appButton->setPopupMode(QToolButton::InstantPopup);
}

void CRibbonBarCls::setCategory(const QString &name)
{
    m_categoryTab->setText(name);
}

QString CRibbonBarCls::category() const
{
    return m_categoryTab->text();
}

int CRibbonBarCls::addPanel(const QString &name, const QIcon &icon)
{
    Panel panel;
    // Made without a parent; insertWidget below hands it to the panel area, which then owns it.
    panel.frame = new QWidget;
    panel.frame->setProperty("ribbonRole", QStringLiteral("panel"));
    // The number is the index this panel is about to get, since it joins the list further down:
    // the first is ribbonPanel0.
    panel.frame->setObjectName(QStringLiteral("ribbonPanel%1").arg(m_panels.size()));
    panel.frame->setAttribute(Qt::WA_StyledBackground);
    // The panel's image is what a collapsed panel shows; the window never collapses
    // its panels, but the image travels with the panel.
    panel.frame->setWindowIcon(icon);
    auto *column = new QVBoxLayout(panel.frame);
    column->setContentsMargins(3, 0, 3, 0);
    column->setSpacing(2);
    panel.buttons = new QHBoxLayout;
    panel.buttons->setSpacing(2);
    column->addLayout(panel.buttons, 1);
    panel.caption = new QLabel(name, panel.frame);
    panel.caption->setProperty("ribbonRole", QStringLiteral("caption"));
    panel.caption->setAlignment(Qt::AlignCenter);
    column->addWidget(panel.caption);
    m_panelRow->insertWidget(m_panelRow->count() - 1, panel.frame); // before the stretch
    m_panels.append(panel);
    return static_cast<int>(m_panels.size()) - 1;
}

QToolButton *CRibbonBarCls::addButton(int panel, QAction *action)
{
    // Builds without assertions drop this check, so callers must pass an index that addPanel
    // returned.
    Q_ASSERT(panel >= 0 && panel < m_panels.size());
    auto *button = new QToolButton(m_panels[panel].frame);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(kLargeImageSize, kLargeImageSize));
    button->setAutoRaise(true);
    button->setMinimumWidth(52);
    // Reachable from the keyboard, and showing it when it has the focus.
    button->setFocusPolicy(Qt::StrongFocus);
    // Read from the action once, so name the action before adding it: "open" gives
    // "openRibbonButton".
    button->setObjectName(action->objectName() + QStringLiteral("RibbonButton"));
    m_panels[panel].buttons->addWidget(button);
    return button;
}

QString CRibbonBarCls::panelName(int panel) const
{
    // For an index out of range value() gives a default Panel, whose null caption leads to the
    // empty string; the indexing after it runs only for a panel that exists.
    return m_panels.value(panel).caption ? m_panels[panel].caption->text() : QString();
}

QList<QToolButton *> CRibbonBarCls::panelButtons(int panel) const
{
    QList<QToolButton *> out;
    if (panel < 0 || panel >= m_panels.size())
        return out;
    const QHBoxLayout *row = m_panels[panel].buttons;
    for (int i = 0; i < row->count(); ++i) {
        // The cast gives null for an item that is not a tool button, and such items are skipped.
        if (auto *button = qobject_cast<QToolButton *>(row->itemAt(i)->widget()))
            out.append(button);
    }
    return out;
}

void CRibbonBarCls::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept(); // no menu, and the frame must not offer its own either
}
