#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

/// @short The ribbon across the top of the main window: the round application button,
/// the one category tab, and panels of large buttons with their labels under the
/// images and the panel's name along its bottom edge.
///
/// Buttons are bound to the frame's actions, so their label, tooltip, image and
/// enablement follow the action. A right click on the ribbon shows no menu.
class CRibbonBarCls : public QWidget {
    Q_OBJECT
public:
    static constexpr int kApplicationButtonSize = 42;
    static constexpr int kLargeImageSize = 32;

    explicit CRibbonBarCls(QWidget *parent = nullptr);

    /// The application button: an image, no label, a tooltip.
    void setApplicationButton(const QIcon &icon, const QString &toolTip);
    /// The menu the application button opens at a click (not owned).
    void setApplicationMenu(QMenu *menu);
    QToolButton *applicationButton() const { return m_appButton; }
    /// The name on the category tab.
    void setCategory(const QString &name);
    QString category() const;

    /// Adds a panel at the right end; returns its index.
    int addPanel(const QString &name, const QIcon &icon);
    /// Adds a large button for `action` at the end of panel `panel`.
    QToolButton *addButton(int panel, QAction *action);
    int panelCount() const { return static_cast<int>(m_panels.size()); }
    QString panelName(int panel) const;
    /// The buttons of a panel, in order.
    QList<QToolButton *> panelButtons(int panel) const;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    struct Panel {
        QWidget *frame = nullptr;
        QHBoxLayout *buttons = nullptr;
        QLabel *caption = nullptr;
    };

    QToolButton *m_appButton = nullptr;
    QLabel *m_categoryTab = nullptr;
    QHBoxLayout *m_panelRow = nullptr;
    QList<Panel> m_panels;
};
