#include "app/COrvoAboutDlg.h"

#include "app/AppSettings.h"
#include "app/COrvoLinkButton.h"
#include "app/DialogKeyFilter.h"
#include "app/DialogUnits.h"
#include "app/IconLibrary.h"
#include "res/StringTable.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWindow>

COrvoAboutDlg::COrvoAboutDlg(IUserInterface &ui, AppSettings &settings, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setModal(true);

    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(15);
    m_font.setWeight(QFont::DemiBold);
    m_font.setItalic(false);
    m_font.setUnderline(false);
    m_font.setStyleHint(QFont::SansSerif); // Swiss family when Arial is not installed

    // Positions are given in dialog units inside this fixed size, so the controls need no layout.
    setFixedSize(dluRect(0, 0, kWidthDlu, kHeightDlu).size());

    m_banner = new QLabel(this);
    m_banner->setObjectName(QStringLiteral("bannerLabel"));
    m_banner->setGeometry(dluRect(0, 0, kWidthDlu, 52));
    // The picture is requested at the label's own size, so the geometry has to be set first.
    m_banner->setPixmap(IconLibrary::pixmap(QStringLiteral("about-banner"), m_banner->size()));

    m_staticProduct = new QLabel(this);
    m_staticProduct->setObjectName(QStringLiteral("productLabel"));
    m_staticProduct->setGeometry(dluRect(48, 65, 204, 12));

    m_btnWebsite = new COrvoLinkButton(ui, this);
    m_btnWebsite->setObjectName(QStringLiteral("websiteLinkButton"));
    m_btnWebsite->setGeometry(dluRect(89, 82, 98, 11));
    m_btnSupport = new COrvoLinkButton(ui, this);
    m_btnSupport->setObjectName(QStringLiteral("supportLinkButton"));
    m_btnSupport->setGeometry(dluRect(89, 92, 90, 12));
    m_btnSales = new COrvoLinkButton(ui, this);
    m_btnSales->setObjectName(QStringLiteral("salesLinkButton"));
    m_btnSales->setGeometry(dluRect(89, 103, 81, 11));

    m_staticNotice = new QLabel(this);
    m_staticNotice->setObjectName(QStringLiteral("noticeLabel"));
    m_staticNotice->setGeometry(dluRect(3, 121, 257, 15));

    auto *separator = new QLabel(this);
    separator->setObjectName(QStringLiteral("separatorLabel"));
    // The row of underscores spans 132 to 146 units down and ends where the OK button begins. Its
    // top 4 units overlap the notice, which reaches down to 136.
    separator->setGeometry(dluRect(10, 132, 245, 14));
    separator->setText(QString(80, QLatin1Char('_')));
    separator->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_btnOk = new QPushButton(QStringLiteral("OK"), this);
    m_btnOk->setObjectName(QStringLiteral("okButton"));
    m_btnOk->setGeometry(dluRect(109, 146, 50, 14));
    m_btnOk->setDefault(true);
    connect(m_btnOk, &QPushButton::clicked, this, &QDialog::accept);

    // Enter and Escape are taken out before any control sees them.
    new DialogKeyFilter(this);
}

namespace {
/// A shipped page is a file on this machine: its path says nothing to a reader, so the
/// link shows what the page is. A web or mail address shows as it is.
bool isLocalPage(const QString &address)
{
    return address.startsWith(QLatin1Char('/')) ||
           address.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

QString linkLabel(const QString &address, const char *pageName)
{
    return isLocalPage(address) ? QString::fromLatin1(pageName) : address;
}

// A mail address opens a new mail; anything else (the shipped page by default) opens as
// it is.
QString mailPrefix(const QString &address)
{
    const bool mail = address.contains(QLatin1Char('@')) && !address.contains(QLatin1Char('/'));
    return mail ? QStringLiteral("mailto:") : QString();
}
} // namespace

void COrvoAboutDlg::OnInitDialog()
{
    const QString website = m_settings.companyWebsite();
    m_btnWebsite->setAddress(QString(), website, linkLabel(website, strings::kLinkProductPage));
    m_btnWebsite->sizeToContent();
    m_btnWebsite->setToolTip(QString::fromLatin1(strings::kTipWebsite));
    const QString support = m_settings.supportMail();
    m_btnSupport->setAddress(mailPrefix(support), support,
                             linkLabel(support, strings::kLinkSupport));
    m_btnSupport->sizeToContent();
    m_btnSupport->setToolTip(QString::fromLatin1(strings::kTipSupport));
    const QString sales = m_settings.salesMail();
    m_btnSales->setAddress(mailPrefix(sales), sales, linkLabel(sales, strings::kLinkSales));
    m_btnSales->sizeToContent();
    m_btnSales->setToolTip(QString::fromLatin1(strings::kTipSales));

    m_staticNotice->setText(QString::fromUtf8(strings::kAboutNotice));
    m_staticNotice->setFont(m_font);
    m_staticProduct->setText(QString::fromLatin1(strings::kAboutProductLine));
    m_staticProduct->setFont(m_font);
    setWindowTitle(QString::fromLatin1(strings::kAppTitle));
}

void COrvoAboutDlg::showEvent(QShowEvent *event)
{
    // Qt also sends this event when the window system shows the window again, so the filling must
    // bear being repeated.
    OnInitDialog();
    // The link buttons were created earlier and precede OK in the tab order, so the focus is
    // placed explicitly.
    m_btnOk->setFocus();
    QDialog::showEvent(event);
}

QRect COrvoAboutDlg::dluRect(int x, int y, int w, int h) const
{
    return dialogUnitsRect(*this, x, y, w, h);
}

void COrvoAboutDlg::mousePressEvent(QMouseEvent *event)
{
    // Presses reach the dialog only where no control takes them: the banner, the texts
    // and the empty surface all act as the caption.
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // windowHandle() is null until a native window exists, and startSystemMove() returns false
    // where the platform cannot do it; both fall through to the manual drag. When the system takes
    // over, m_dragging stays false and mouseMoveEvent() keeps out.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragging = true;
    // Measured from the frame's corner because move() places the frame. A press at (500, 300) on a
    // window at (420, 260) gives (80, 40); with the pointer at (510, 320) the window goes to (430,
    // 280).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    event->accept();
}

void COrvoAboutDlg::mouseMoveEvent(QMouseEvent *event)
{
    // The button is tested as well as the flag, so a release that never arrived does not leave the
    // window following the pointer.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void COrvoAboutDlg::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing any button ends the drag; when none was under way this changes nothing.
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
