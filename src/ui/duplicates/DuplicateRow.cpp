/*
 * Shows one duplicate group as a list row and reports ticks and clicks on it. DuplicateRow lays
 * out two child buttons and hands them their content: the toggle paints the box, name and summary,
 * and the show button opens the copies in the file manager. setContent is the single way in; the
 * summary and tooltip are worked out there from the group and the copies to remove. The toggle
 * asks for the name's outlines while painting and repaints when they arrive. The group's first
 * copy is treated as the one that stays.
 */
#include "ui/duplicates/DuplicateRow.h"

#include "basics/FileURL.h"
#include "system/FileManager.h"
#include "system/Localization.h"
#include "ui/duplicates/DuplicateNameFont.h"
#include "ui/kit/AppStyle.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Style.h"

#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>

namespace vantyr {

namespace {

// The text starts at 16 + 17 + 14 = 47 px from the row's left edge.
constexpr int leadingInset = 16;
constexpr int checkSide = 17;
constexpr int spacing = 14;
constexpr int minimumGap = 12;
// Room the summary keeps at the row's right for the focus ring drawn inside the edge.
constexpr int ringRoom = 8;
constexpr int showLeadingInset = 8;
constexpr int showTrailingInset = 10;
constexpr double namePixels = 20;

QFont fallbackNameFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont calloutFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPixelSize(12);
    return font;
}

// "/a/b.ttf" gives "/a". A file directly under the root has its slash at 0, and a path without one
// gives -1; both yield "/".
QString folderOf(const DuplicateCopy& copy)
{
    const QString path = FileURL::path(copy.url);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// ---- The row

DuplicateRow::DuplicateRow(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duplicateRow"));
    setFixedHeight(rowHeight);
    m_toggle = new DuplicateRowToggle(this);
    m_show = new DuplicateShowButton(this);
    // Toggled, not clicked: a screen reader's "toggle" action flips the box without a click.
    connect(m_toggle, &QAbstractButton::toggled, this, [this] {
        // The callback is optional, and calling an empty std::function would throw.
        if (onToggle) {
            onToggle();
        }
    });
    connect(m_show, &QAbstractButton::clicked, this, &DuplicateRow::showInFileManager);
}

void DuplicateRow::setContent(const DuplicateGroup& group,
                              const std::optional<PreviewFont>& nameFont,
                              const QList<DuplicateCopy>& removing, bool isOn)
{
    m_group = group;
    m_nameFont = nameFont;
    // Changes only here. A click flips the toggle at once, but isOn() keeps the old value until
    // the list sets the content again.
    m_isOn = isOn;
    m_toggle->setContent(group.displayName, nameFont, summaryText(group, removing, isOn), isOn);
    m_toggle->setToolTip(copyLines(group, removing));
    // Has to come before the accessible name is set below, because it puts the general "Show in
    // File Manager" back.
    m_show->retranslate();
    // Every row has the button: a screen reader tells them apart by the file it shows, and
    // hears where each copy lies.
    if (!group.copies.isEmpty()) {
        QStringList places;
        for (const DuplicateCopy& copy : group.copies) {
            places.append(abbreviatingWithTilde(FileURL::path(copy.url)));
        }
        m_show->setAccessibleName(
            Lf("Show “%@” in File Manager", FileURL::lastPathComponent(group.copies.first().url)));
        m_show->setAccessibleDescription(places.join(QLatin1Char('\n')));
    }
}

// The body cannot sit in the class: there DuplicateRowToggle is only declared, and the conversion
// to QAbstractButton needs its full definition.
QAbstractButton* DuplicateRow::toggleButton() const
{
    return m_toggle;
}

QAbstractButton* DuplicateRow::showButton() const
{
    return m_show;
}

void DuplicateRow::showInFileManager() const
{
    QList<QUrl> urls;
    for (const DuplicateCopy& copy : m_group.copies) {
        urls.append(copy.url);
    }
    FileManager::showItems(urls);
}

void DuplicateRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a row 600 px wide the button starts at 558 and the toggle takes the first 550.
    const int showLeft = width() - showTrailingInset - DuplicateShowButton::side;
    m_show->setGeometry(showLeft, (height() - DuplicateShowButton::side) / 2,
                        DuplicateShowButton::side, DuplicateShowButton::side);
    // Rows narrower than 50 px would give a negative width, hence the floor of zero.
    m_toggle->setGeometry(0, 0, std::max(0, showLeft - showLeadingInset), height());
}

QString DuplicateRow::summaryText(const DuplicateGroup& group, const QList<DuplicateCopy>& removing,
                                  bool isOn)
{
    // An unticked group is left alone whatever removing holds, so this case comes first.
    if (!isOn) {
        return L("leave as is");
    }
    if (removing.isEmpty() || group.copies.isEmpty()) {
        return L("nothing to remove");
    }
    // A set, so several copies in one folder count as one place.
    QSet<QString> folders;
    for (const DuplicateCopy& copy : removing) {
        folders.insert(folderOf(copy));
    }
    if (folders.size() == 1) {
        const QString folder = *folders.cbegin();
        // When the copy that goes lies beside the one that stays, the folder would not tell them
        // apart, so the file's name is given instead.
        if (removing.size() == 1 && folder == folderOf(group.copies.first())) {
            return Lf("to the Trash: “%@”", FileURL::lastPathComponent(removing.first().url));
        }
        return Lf("to the Trash from “%@”",
                  FileURL::lastPathComponent(QUrl::fromLocalFile(folder)));
    }
    // At least two folders here: removing is not empty, and a single folder has returned above.
    return Lf("to the Trash from %d %@", folders.size(), Lplural(folders.size(), "dup_folders"));
}

QString DuplicateRow::copyLines(const DuplicateGroup& group, const QList<DuplicateCopy>& removing)
{
    if (group.copies.isEmpty()) {
        return QString();
    }
    QStringList lines{
        Lf("Stays: %@", abbreviatingWithTilde(FileURL::path(group.copies.first().url)))};
    for (const DuplicateCopy& copy : removing) {
        lines.append(Lf("Goes to the Trash: %@", abbreviatingWithTilde(FileURL::path(copy.url))));
    }
    return lines.join(QLatin1Char('\n'));
}

QString DuplicateRow::abbreviatingWithTilde(const QString& path)
{
    // cleanPath drops a trailing slash, which the comparisons below rely on: "/home/u/" becomes
    // "/home/u".
    const QString home = QDir::cleanPath(QDir::homePath());
    // With an empty home the prefix below would be a bare "/", and every absolute path would gain
    // a "~".
    if (home.isEmpty() || home == QLatin1String("/")) {
        return path;
    }
    if (path == home) {
        return QStringLiteral("~");
    }
    // The added slash keeps "/home/user/f.ttf" from matching the home "/home/u". The cut leaves
    // that slash in place, so "/home/u/f.ttf" becomes "~/f.ttf".
    if (path.startsWith(home + QLatin1Char('/'))) {
        return QStringLiteral("~") + path.mid(home.size());
    }
    return path;
}

// ---- The tick box with the name and the summary

DuplicateRowToggle::DuplicateRowToggle(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("duplicateRowToggle"));
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
}

void DuplicateRowToggle::setContent(const QString& name, const std::optional<PreviewFont>& face,
                                    const QString& summary, bool isOn)
{
    // With a face, the lines are left alone here; the next paint switches them to the new name and
    // font.
    if (!face) {
        m_lines.clear();
    }
    m_name = name;
    m_face = face;
    m_summary = summary;
    {
        // Showing a group's state is not a request to change it.
        const QSignalBlocker quiet(this);
        // Unblocked, a changed state would emit toggled, which the row passes on to onToggle.
        setChecked(isOn);
    }
    setAccessibleName(name);
    setAccessibleDescription(summary);
    // A reused row may get a new name with the same tick, and setChecked repaints nothing when the
    // state stays the same.
    update();
}

void DuplicateRowToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool on = isChecked();
    const QRectF bounds = QRectF(rect());

    const QSizeF check(checkSide, checkSide);
    const QPointF checkAt(leadingInset, (bounds.height() - checkSide) / 2);
    p.drawPixmap(checkAt, Icons::tinted(on ? QStringLiteral("checkmark.square.fill")
                                           : QStringLiteral("square"),
                                        on ? Palette::accent(this) : Palette::tertiaryLabel(this),
                                        check.toSize(), devicePixelRatioF()));

    // A toggle 550 px wide leaves 550 - 47 - 12 - 8 = 483 px for name and summary together.
    const double textLeft = leadingInset + checkSide + spacing;
    const double available = std::max(0.0, bounds.width() - textLeft - minimumGap - ringRoom);
    const QFont callout = calloutFont(this);
    const QFontMetricsF calloutMetrics(callout);
    // Both fit when they can; when they cannot, the name keeps what it needs down to 55 % of
    // the room and the summary is shortened first.
    std::optional<double> nameWidth;
    if (m_face) {
        // Answers come while the row lives; one for what it showed before is dropped.
        m_lines.ensure(*m_face, m_name, this, [this] { update(); });
        nameWidth = DuplicateNames::nameWidth(m_lines, namePixels);
    }
    // Covers a group without a face, lines still on their way and a file that cannot be drawn
    // from. The split may therefore shift once the real width is known.
    if (!nameWidth) {
        nameWidth = QFontMetricsF(fallbackNameFont(this)).horizontalAdvance(m_name);
    }
    // Of 483 px, a 400 px name leaves 83, but the summary may take up to 45 %, about 217, so the
    // name is cut to about 266. With a 200 px name and a 150 px summary both fit: the summary
    // takes 151 and the name has 332.
    const double summaryWidth = std::min(calloutMetrics.horizontalAdvance(m_summary) + 1,
                                         std::max(available - *nameWidth, available * 0.45));
    const QRectF nameRect(textLeft, 0, available - summaryWidth, bounds.height());
    // Measured from the right edge, which leaves exactly minimumGap between the two rectangles.
    const QRectF summaryRect(bounds.right() - ringRoom - summaryWidth, 0, summaryWidth,
                             bounds.height());

    p.setOpacity(on ? 1.0 : 0.35);
    // Cleared on each paint, so it also reads false while the lines are pending.
    m_drewOwnFace = false;
    DuplicateNames::NameDrawing drawing = DuplicateNames::NameDrawing::impossible;
    if (m_face) {
        drawing = DuplicateNames::drawName(p, nameRect, m_lines, namePixels, Palette::label(this));
        m_drewOwnFace = drawing == DuplicateNames::NameDrawing::drawn;
    }
    // Pending is left blank on purpose of the result's meaning: the fallback is drawn only for
    // impossible, which is also the starting value when there is no face.
    if (drawing == DuplicateNames::NameDrawing::impossible) {
        const QFont font = fallbackNameFont(this);
        p.setFont(font);
        p.setPen(Palette::label(this));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   QFontMetricsF(font).elidedText(m_name, Qt::ElideRight, nameRect.width()));
    }

    // setOpacity replaces the earlier value rather than multiplying it, so an unticked summary is
    // drawn at 0.6, clearer than its name at 0.35.
    p.setOpacity(on ? 1.0 : 0.6);
    p.setFont(callout);
    p.setPen(Palette::secondaryLabel(this));
    p.drawText(summaryRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
               calloutMetrics.elidedText(m_summary, Qt::ElideRight, summaryRect.width()));

    if (AppStyle::showsFocusRing(this)) {
        // The ring keeps full strength on an unticked row too.
        p.setOpacity(1.0);
        FocusRing::draw(p, bounds.adjusted(2, 2, -2, -2), 6, this);
    }
}

// ---- The show button

DuplicateShowButton::DuplicateShowButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("duplicateShowButton"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
    retranslate();
}

// Sets the general texts again in the current language. The row calls it with each new content and
// then gives the button a name for its file.
void DuplicateShowButton::retranslate()
{
    setToolTip(L("Show in File Manager"));
    setAccessibleName(L("Show in File Manager"));
}

void DuplicateShowButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DuplicateShowButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// Only the circle takes clicks, not the corners of the square. With side 32 the limit is 16² =
// 256: the point (2, 2) is 14 off both ways, 392, and misses, while (16, 0) gives exactly 256 and
// hits.
bool DuplicateShowButton::hitButton(const QPoint& pos) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(pos) - centre;
    return d.x() * d.x() + d.y() * d.y() <= (side / 2.0) * (side / 2.0);
}

void DuplicateShowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hovered || hasFocus()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::controlFill(this));
        p.drawEllipse(QRectF(rect()));
    }
    const int glyph = 14;
    const QColor tint = m_hovered ? Palette::label(this) : Palette::secondaryLabel(this);
    p.drawPixmap(QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
                 Icons::tinted(QStringLiteral("magnifyingglass"), tint, QSize(glyph, glyph),
                               devicePixelRatioF()));
    // The fill alone is the pointer's: the keyboard's place has the ring, round the circle.
    if (AppStyle::showsFocusRing(this)) {
        // Half the width as corner radius, 16 px, turns the ring into a circle.
        FocusRing::draw(p, QRectF(rect()), width() / 2.0, this);
    }
}

} // namespace vantyr
