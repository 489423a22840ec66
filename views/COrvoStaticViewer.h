#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

class COrvotekWebBrowser;
class QListWidget;

/// @short The "File Viewer" page: a header box with the message's subject, sender,
/// recipients and date, a small list of its attachments, and the browser below them.
///
/// It starts in welcome mode (the browser fills the page and shows the welcome page)
/// and switches to message mode at the first ClearMessage, for good.
class COrvoStaticViewer : public QWidget {
    Q_OBJECT
public:
    /// Control identifiers of the two children.
    static constexpr int kAttachmentsId = 335;
    static constexpr int kBrowserId = 338;
    /// In message mode the browser starts this far down, below the header box, and
    /// ends this far above the page's bottom edge.
    static constexpr int kMessageBrowserTop = 125;
    static constexpr int kMessageBrowserBottomMargin = 20;

    /// `welcomePage`: a local page (path or "file:" URL) shown until the first message.
    explicit COrvoStaticViewer(const QString &welcomePage, QWidget *parent = nullptr);
    ~COrvoStaticViewer() override;

    /// Message mode; the four header texts emptied; the attachment list shown and
    /// emptied. The page in the browser stays until ShowPage.
    void ClearMessage();
    /// The browser navigates to a message file (".mht") or a local page. False, and the
    /// previous page kept, when it cannot be shown.
    bool ShowPage(const QString &pathOrUrl);
    /// Sets the header texts and repaints.
    void SetHeaderTexts(const QString &subject, const QString &from, const QString &to,
                        const QString &date);
    /// One item per name, in order, with the desktop's icon for the name's file type.
    void AddAttachments(const QStringList &names);

    QString subject() const { return m_strSubject; }
    QString from() const { return m_strFrom; }
    QString to() const { return m_strTo; }
    QString date() const { return m_strDate; }
    QRect headerRect() const { return m_rectHeader; }
    /// Where the date is drawn in the header box: wide enough for a whole RFC date in
    /// the viewer's font, and for the date shown.
    QRect datePlace() const;
    bool isWelcomeMode() const { return m_bWelcomeMode; }
    QListWidget *attachmentList() const { return m_wndAttachments; }
    COrvotekWebBrowser *browser() const { return m_wndBrowser; }
    QStringList attachmentNames() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();

    QString m_strSubject;
    QString m_strFrom;
    QString m_strTo;
    QString m_strDate;
    QFont m_fontBold;
    QFont m_fontNormal;
    QRect m_rectHeader;
    QListWidget *m_wndAttachments = nullptr;
    COrvotekWebBrowser *m_wndBrowser = nullptr;
    bool m_bWelcomeMode = true;
    bool m_bFirstPaint = true;
};
