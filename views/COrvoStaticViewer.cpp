#include "views/COrvoStaticViewer.h"

#include "app/IconLibrary.h"
#include "views/COrvotekWebBrowser.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr int kHeaderInset = 6;
// An outside edge: the header's last pixel row is 115.
constexpr int kHeaderBottom = 116;
// Equal to kHeaderInset, so the rings take pixels 0 to 5 and the header begins at 6.
constexpr int kBorderWidth = 6;
const QColor kBorderOuter(138, 146, 166);
const QColor kBorderInner(106, 112, 128);

/// The icon the desktop shows for a file of that name, found from the name alone; our
/// own attachment image when the theme has none.
QIcon iconForFileName(const QString &name)
{
    // Static, so the database object is built once and not for every attachment.
    static const QMimeDatabase mimeDatabase;
    // MatchExtension never opens the file, which therefore need not exist on disk under that name.
    const QMimeType type = mimeDatabase.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = IconLibrary::icon(QStringLiteral("attachment"));
    return icon;
}

/// The widest date a message usually carries, as the place to keep for any date.
constexpr const char *kWidestUsualDate = "Wed, 28 May 2026 23:59:59 +0000";
constexpr int kDateGap = 12;

int blend(int from, int to, int step, int steps)
{
    // Multiplies before dividing; step / steps alone would be 0 in integers for each step below
    // steps. From 138 to 106, step 2 of 5 gives 138 + (-64 / 5) = 126, truncated toward zero.
    // steps must not be 0.
    return from + (to - from) * step / steps;
}

} // namespace

COrvoStaticViewer::COrvoStaticViewer(const QString &welcomePage, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("staticViewer"));
    // Prevent rather than No: with NoContextMenu the right click would be passed on to the parent
    // widget.
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_fontNormal = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    m_fontNormal.setWeight(QFont::Normal);
    // Copied from the normal font, so both share family and size and differ in weight only.
    m_fontBold = m_fontNormal;
    m_fontBold.setWeight(QFont::Bold);

    m_wndAttachments = new QListWidget(this);
    m_wndAttachments->setObjectName(QStringLiteral("attachmentsListWidget"));
    m_wndAttachments->setViewMode(QListView::ListMode);
    // Names run down and then on to the next column, as a list view in list mode does.
    m_wndAttachments->setFlow(QListView::TopToBottom);
    m_wndAttachments->setWrapping(true);
    m_wndAttachments->setResizeMode(QListView::Adjust);
    m_wndAttachments->setIconSize(QSize(16, 16));
    m_wndAttachments->setSelectionMode(QAbstractItemView::SingleSelection);
    m_wndAttachments->setContextMenuPolicy(Qt::PreventContextMenu);
    // A placeholder for both children; the real rectangles come from layoutChildren at the first
    // resize event.
    m_wndAttachments->setGeometry(QRect());

    m_wndBrowser = new COrvotekWebBrowser(this);
    m_wndBrowser->setGeometry(QRect());
    if (!welcomePage.isEmpty())
        (void)m_wndBrowser->Navigate(welcomePage); // a missing page leaves the browser empty

    // Hidden explicitly, so showing the page does not bring the list up with it; ClearMessage does
    // that.
    m_wndAttachments->hide();
    m_bWelcomeMode = true;
}

COrvoStaticViewer::~COrvoStaticViewer() = default;

void COrvoStaticViewer::ClearMessage()
{
    // Remembered before the flag is dropped, so only the first call pays for a new layout.
    const bool wasWelcome = m_bWelcomeMode;
    m_bWelcomeMode = false;
    m_strSubject.clear();
    m_strFrom.clear();
    m_strTo.clear();
    m_strDate.clear();
    m_wndAttachments->show();
    m_wndAttachments->clear();
    // Leaving welcome mode moves the browser below the header box at once; waiting for
    // the next size change would leave the browser over the header and the list.
    if (wasWelcome)
        layoutChildren();
}

bool COrvoStaticViewer::ShowPage(const QString &pathOrUrl)
{
    // Does not leave welcome mode, so the browser keeps its current rectangle.
    return m_wndBrowser->Navigate(pathOrUrl);
}

void COrvoStaticViewer::SetHeaderTexts(const QString &subject, const QString &from,
                                       const QString &to, const QString &date)
{
    m_strSubject = subject;
    m_strFrom = from;
    m_strTo = to;
    m_strDate = date;
    // Only schedules a repaint; paintEvent picks up the new strings later.
    update();
}

void COrvoStaticViewer::AddAttachments(const QStringList &names)
{
    // Passing the list as parent appends the item and hands over ownership, so clear() deletes it.
    // Repeated calls add to the list, and equal names get an item each.
    for (const QString &name : names)
        new QListWidgetItem(iconForFileName(name), name, m_wndAttachments);
}

QStringList COrvoStaticViewer::attachmentNames() const
{
    QStringList names;
    for (int i = 0; i < m_wndAttachments->count(); ++i)
        names << m_wndAttachments->item(i)->text();
    return names;
}

void COrvoStaticViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void COrvoStaticViewer::layoutChildren()
{
    const int cx = width();
    const int cy = height();
    // Rectangles as left, top, right, bottom with the right and bottom edges outside.
    const auto place = [](QWidget *w, int left, int top, int right, int bottom) {
        w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    };
    place(m_wndAttachments, 120, 75, cx - 10, 115);
    if (m_bWelcomeMode)
        place(m_wndBrowser, 10, 10, cx - 10, cy - 10);
    else
        place(m_wndBrowser, 10, kMessageBrowserTop, cx - 10, cy - kMessageBrowserBottomMargin);
    m_wndBrowser->update();
}

QRect COrvoStaticViewer::datePlace() const
{
    const QFontMetrics metrics(m_fontNormal);
    const int needed = std::max(metrics.horizontalAdvance(QString::fromLatin1(kWidestUsualDate)),
                                metrics.horizontalAdvance(m_strDate)) +
                       4;
    const int headerRight = width() - kHeaderInset;
    // Never wider than half the box: the recipients keep the other half.
    const int widthForDate = std::min(needed, std::max(0, (width() - 2 * kHeaderInset) / 2));
    return QRect(headerRight - 6 - widthForDate, kHeaderInset + 45, widthForDate, metrics.height());
}

void COrvoStaticViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect client = rect();
    painter.fillRect(client, m_bFirstPaint ? palette().color(QPalette::Base) : QColor(Qt::white));
    m_bFirstPaint = false;

    m_rectHeader = QRect(QPoint(kHeaderInset, kHeaderInset),
                         QPoint(client.width() - kHeaderInset - 1, kHeaderBottom - 1));
    painter.fillRect(m_rectHeader, palette().color(QPalette::Base));
    const QColor highlight = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    painter.setPen(highlight);
    painter.drawLine(m_rectHeader.topLeft(), m_rectHeader.topRight());
    painter.drawLine(m_rectHeader.topLeft(), m_rectHeader.bottomLeft());
    painter.setPen(shadow);
    painter.drawLine(m_rectHeader.bottomLeft(), m_rectHeader.bottomRight());
    painter.drawLine(m_rectHeader.topRight(), m_rectHeader.bottomRight());

    painter.save();
    painter.setClipRect(m_rectHeader);
    painter.setPen(palette().color(QPalette::Text));
    const int left = m_rectHeader.left();
    const int top = m_rectHeader.top();
    const auto text = [&](const QFont &font, int x, int y, int right, const QString &s) {
        painter.setFont(font);
        const QRect place(x, y, std::max(0, right - x), m_rectHeader.bottom() + 1 - y);
        // A text longer than its place ends in an ellipsis rather than a cut letter.
        const QString shown =
            QFontMetrics(font).elidedText(s, Qt::ElideRight, place.width(), Qt::TextSingleLine);
        painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
    };
    const int right = m_rectHeader.right() + 1;
    const QRect date = datePlace();
    text(m_fontBold, left + 9, top + 4, right, m_strSubject);
    text(m_fontBold, left + 9, top + 23, right, m_strFrom);
    // The recipients stop short of the date, so neither is drawn over the other.
    text(m_fontNormal, left + 10, top + 45, date.left() - kDateGap, m_strTo);
    text(m_fontNormal, date.left(), date.top(), right, m_strDate);
    painter.restore();

    // Five shaded rings from the outer edge inwards, then one black ring.
    for (int ring = 0; ring < kBorderWidth; ++ring) {
        const QColor colour =
            ring == kBorderWidth - 1
                ? QColor(Qt::black)
                : QColor(blend(kBorderOuter.red(), kBorderInner.red(), ring, 5),
                         blend(kBorderOuter.green(), kBorderInner.green(), ring, 5),
                         blend(kBorderOuter.blue(), kBorderInner.blue(), ring, 5));
        painter.setPen(colour);
        painter.drawRect(client.adjusted(ring, ring, -ring - 1, -ring - 1));
    }
}
