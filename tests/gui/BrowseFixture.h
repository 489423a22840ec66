#pragma once

#include "FrameFixture.h"

#include "store/FolderTreeModel.h"
#include "support/TestSupport.h"
#include "views/CFileView.h"
#include "views/COrvoFileSettingDlg.h"
#include "views/COrvoGridCtrl.h"
#include "views/COutputWnd.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

/// A frame with helpers to open a source, find tree items and list folders.
class BrowseFixture : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        // Clicks land where the user would see the items: the window has its real size.
        frame().resize(1280, 900);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }

    /// Answers the source dialog with `source` and `tempFolder` (the fixture's temporary
    /// folder when empty), confirms it, and waits for the scan to end.
    void openSource(const QString &source, const QString &tempFolder = {})
    {
        m_ui.folderNames = {source, tempFolder.isEmpty() ? path("tmp") : tempFolder};
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<COrvoFileSettingDlg *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->emlFolderButton()->click();
            dialog->tempFolderButton()->click();
            dialog->okButton()->click();
        });
        frame().OnOpen();
        ASSERT_TRUE(waitIdle());
    }

    bool waitIdle()
    {
        return QTest::qWaitFor([this] { return !app().runState().mustRefuseStart(); }, 20000);
    }

    CFolderTreeCtrl *tree() { return frame().m_pFileView->tree(); }

    /// The index of the item reached by the names below the root item.
    QModelIndex itemIndex(const QStringList &names = {})
    {
        QAbstractItemModel *model = tree()->model();
        QModelIndex index = model->index(0, 0);
        for (const QString &name : names) {
            QModelIndex found;
            for (int row = 0; row < model->rowCount(index); ++row) {
                if (model->index(row, 0, index).data().toString() == name)
                    found = model->index(row, 0, index);
            }
            if (!found.isValid())
                return {};
            index = found;
        }
        return index;
    }

    QStringList childNames(const QModelIndex &parent)
    {
        QStringList names;
        for (int row = 0; row < tree()->model()->rowCount(parent); ++row)
            names << tree()->model()->index(row, 0, parent).data().toString();
        return names;
    }

    QPoint checkBoxPoint(const QModelIndex &index)
    {
        QStyleOptionViewItem option;
        option.initFrom(tree()->viewport());
        option.rect = tree()->visualRect(index);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return tree()
            ->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, tree())
            .center();
    }

    /// A point on the item's name, well right of its check box and image.
    QPoint namePoint(const QModelIndex &index)
    {
        const QRect rect = tree()->visualRect(index);
        return QPoint(rect.left() + 60, rect.center().y());
    }

    void clickName(const QModelIndex &index)
    {
        tree()->scrollTo(index);
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, namePoint(index));
    }

    Qt::CheckState checkState(const QModelIndex &index)
    {
        return Qt::CheckState(index.data(Qt::CheckStateRole).toInt());
    }

    QStringList log() { return frame().m_pOutputWnd->lines(); }

    /// A folder of `count` small messages, numbered subjects.
    QString writeFolder(const QString &name, int count)
    {
        const QString folder = path(name);
        QDir().mkpath(folder);
        for (int n = 1; n <= count; ++n)
            testsupport::writeFile(
                folder + QStringLiteral("/m%1.eml").arg(n, 5, 10, QLatin1Char('0')),
                QStringLiteral("From: a%1@x.org\r\nTo: b@y.org\r\nSubject: Message %1\r\n"
                               "Date: Mon, 1 Jan 2024 10:00:00 +0000\r\n\r\nbody %1\r\n")
                    .arg(n)
                    .toUtf8());
        return folder;
    }

    COrvoGridCtrl *grid() { return frame().m_pGrid; }
    QString cell(int viewRow, int column)
    {
        return grid()->view()->model()->index(viewRow, column).data().toString();
    }
};
