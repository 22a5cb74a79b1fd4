/*
 * Builds the screens for the stages without a list: searching, nothing found, moving to the Trash
 * and the outcome. Each constructor fills one centred column from top to bottom with the shared
 * helpers: centredColumn() opens it, addCentred() and addText() add to it and endColumn() closes
 * it. Callbacks are moved into the click handlers and may be empty. The outcome screen alone
 * varies, with what was moved and what went wrong.
 */
#include "ui/duplicates/DuplicatesStatusViews.h"

#include "system/FileManager.h"
#include "system/Localization.h"
#include "ui/duplicates/ByteCountFormat.h"
#include "ui/duplicates/DuplicatesView.h"
#include "ui/kit/Icons.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

namespace vantyr {

namespace {

// The check mark's green, a little brighter on dark backgrounds.
QColor successTint(const QWidget* widget)
{
    return Palette::isDark(widget) ? QColor(163, 217, 2) : QColor(91, 138, 0);
}

// A symbol on a 64-pixel disc.
class Badge : public QWidget {
public:
    // The colours are passed as functions and asked for at each paint, so the badge follows a
    // change between light and dark.
    Badge(QString symbol, std::function<QColor(const QWidget*)> tint,
          std::function<QColor(const QWidget*)> fill, QWidget* parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
        , m_tint(std::move(tint))
        , m_fill(std::move(fill))
    {
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill(this));
        p.drawEllipse(QRectF(rect()));
        // A 26-pixel symbol in the 64-pixel disc starts at (64 - 26) / 2 = 19 from each side. The
        // pixel ratio goes along so that the symbol can be drawn for the screen's density.
        const int glyph = 26;
        p.drawPixmap(
            QPointF((width() - glyph) / 2.0, (height() - glyph) / 2.0),
            Icons::tinted(m_symbol, m_tint(this), QSize(glyph, glyph), devicePixelRatioF()));
    }

private:
    QString m_symbol;
    std::function<QColor(const QWidget*)> m_tint;
    std::function<QColor(const QWidget*)> m_fill;
};

// One centred column, 40 pixels from the sides, in the middle of the sheet. Gaps are spacers
// placed by the screens.
QVBoxLayout* centredColumn(QWidget* screen)
{
    auto* layout = new QVBoxLayout(screen);
    layout->setContentsMargins(40, 0, 40, 0);
    layout->setSpacing(0);
    // The first of two equal stretches; endColumn() adds the other. Together they share the spare
    // height and so centre the content.
    layout->addStretch(1);
    return layout;
}

void endColumn(QVBoxLayout* layout)
{
    // Has to come after the last widget: anything added later would sit below the stretch and push
    // the column off centre.
    layout->addStretch(1);
}

void addCentred(QVBoxLayout* layout, QWidget* widget)
{
    // The alignment keeps the widget at its own width; without it the layout would stretch it
    // across the column.
    layout->addWidget(widget, 0, Qt::AlignHCenter);
}

// Texts take the column's width and centre their lines in it, so that a long one wraps instead
// of being cut to the width it would like.
void addText(QVBoxLayout* layout, QLabel* label)
{
    layout->addWidget(label);
}

QLabel* headingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(17);
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    // Plain text shows the string as it is, even if it contains something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    Palette::pin(label, {QPalette::WindowText}, Palette::secondaryLabel);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setAccessibleName(text);
    return label;
}

StyledButton* actionButton(StyledButton::Kind kind, const QString& text, const char* name,
                           QWidget* parent)
{
    auto* button = new StyledButton(kind, text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setButtonSize(ButtonSize::large);
    // Stops a focused button from becoming the dialog's default on its own; the screens name their
    // default with setDefault().
    button->setAutoDefault(false);
    return button;
}

Badge* neutralBadge(const char* symbol, QWidget* parent)
{
    return new Badge(
        QString::fromLatin1(symbol), [](const QWidget* w) { return Palette::secondaryLabel(w); },
        [](const QWidget* w) { return Palette::controlFill(w); }, parent);
}

} // namespace

DuplicatesSearchingView::DuplicatesSearchingView(std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duplicatesSearching"));
    QVBoxLayout* column = centredColumn(this);
    // Icon, heading, progress bar and button, with the gaps placed between them by hand as the
    // layout's spacing is 0.
    addCentred(column, neutralBadge("square.on.square", this));
    column->addSpacing(24);
    addText(column, headingLabel(L("Looking for duplicates…"), this));
    column->addSpacing(16);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("duplicatesSearchProgress"));
    // Equal limits turn the bar into a busy indicator, as there is no share of the work to report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(240, 6);
    bar->setAccessibleName(L("Looking for duplicates…"));
    // Changes a copy of the bar's palette and sets it back, so only this bar gets the green.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, Palette::accentGreen());
    bar->setPalette(palette);
    addCentred(column, bar);
    column->addSpacing(24);
    m_cancel =
        actionButton(StyledButton::Kind::secondary, L("Cancel"), "duplicatesSearchCancel", this);
    // The handler owns the callback from here on, and the constructor's parameter must not be used
    // after the move. An empty callback makes the click do nothing.
    connect(m_cancel, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel) {
            onCancel();
        }
    });
    addCentred(column, m_cancel);
    endColumn(column);
}

DuplicatesEmptyView::DuplicatesEmptyView(std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duplicatesEmpty"));
    QVBoxLayout* column = centredColumn(this);
    addCentred(column, new Badge(
                           QStringLiteral("checkmark"), successTint,
                           [](const QWidget*) {
                               QColor fill = Palette::accentGreen();
                               // One fifth opaque, so the disc is a pale wash of the green behind
                               // the check mark.
                               fill.setAlphaF(0.2f);
                               return fill;
                           },
                           this));
    column->addSpacing(24);
    addText(column, headingLabel(L("No duplicates found."), this));
    column->addSpacing(6);
    addText(column, secondaryLabel(L("Every font is in one place."), this));
    column->addSpacing(24);
    m_done = actionButton(StyledButton::Kind::primary, L("Done"), "duplicatesEmptyDone", this);
    // Return presses this button, the only one on the screen.
    m_done->setDefault(true);
    connect(m_done, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone) {
            onDone();
        }
    });
    addCentred(column, m_done);
    endColumn(column);
}

DuplicatesTrashingView::DuplicatesTrashingView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duplicatesTrashing"));
    // It holds the keyboard while the move runs, with nothing to press: a screen reader hears
    // what is going on.
    setAccessibleName(L("Moving duplicates to the Trash..."));
    QVBoxLayout* column = centredColumn(this);
    // This screen takes no callback, as nothing on it can be pressed.
    auto* spinner = new Spinner(32, this);
    spinner->setObjectName(QStringLiteral("duplicatesTrashingSpinner"));
    spinner->setAccessibleName(L("Moving duplicates to the Trash..."));
    addCentred(column, spinner);
    column->addSpacing(24);
    addText(column, headingLabel(L("Moving duplicates to the Trash..."), this));
    endColumn(column);
}

DuplicatesDoneView::DuplicatesDoneView(const DuplicateTrashResult& result, qint64 freed,
                                       std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("duplicatesDone"));
    QVBoxLayout* column = centredColumn(this);
    // Decides the shape of the screen. With nothing moved there is a warning badge and no size, no
    // hint about putting files back and no button for the Trash. Problems are shown in either
    // case, so three files moved and one failed gives both the size and the problem.
    const bool movedAny = !result.moved.isEmpty();
    if (!movedAny) {
        addCentred(column, neutralBadge("exclamationmark", this));
        column->addSpacing(24);
        m_headline = headingLabel(L("Couldn't move the copies"), this);
        addText(column, m_headline);
    } else {
        // Count and unit come separately, so that the unit can have a paler colour at the same
        // size.
        const ByteCountText size = fileByteCount(freed);
        auto* sizeRow = new QWidget(this);
        auto* sizeLayout = new QHBoxLayout(sizeRow);
        sizeLayout->setContentsMargins(0, 0, 0, 0);
        sizeLayout->setSpacing(8);
        QFont big = font();
        big.setPixelSize(56);
        big.setWeight(QFont::Light);
        m_freedCount = new QLabel(size.count, sizeRow);
        m_freedCount->setObjectName(QStringLiteral("duplicatesFreedCount"));
        m_freedCount->setFont(big);
        m_freedUnit = new QLabel(size.unit, sizeRow);
        m_freedUnit->setObjectName(QStringLiteral("duplicatesFreedUnit"));
        m_freedUnit->setFont(big);
        Palette::pin(m_freedUnit, {QPalette::WindowText}, Palette::tertiaryLabel);
        // The size is split over two labels; the row carries it as one name.
        sizeRow->setAccessibleName(size.text());
        // Aligned on the baseline so that number and unit stand on one line of text.
        sizeLayout->addWidget(m_freedCount, 0, Qt::AlignBaseline);
        sizeLayout->addWidget(m_freedUnit, 0, Qt::AlignBaseline);
        addCentred(column, sizeRow);
        column->addSpacing(16);
        m_headline = headingLabel(Lf("%d %@ in the Trash", result.moved.size(),
                                     DuplicatesView::filesWord(result.moved.size())),
                                  this);
        addText(column, m_headline);
        column->addSpacing(6);
        addText(column,
                secondaryLabel(L("Changed your mind? You can put the files back from the Trash."),
                               this));
    }
    // Both branches above have set the headline by now, so the name is given once for either.
    m_headline->setObjectName(QStringLiteral("duplicatesDoneHeadline"));
    if (!result.problems.isEmpty()) {
        column->addSpacing(12);
        // One problem per line. As plain text, a file name with angle brackets in it is shown as
        // written.
        m_problems = new QLabel(result.problems.join(QLatin1Char('\n')), this);
        m_problems->setObjectName(QStringLiteral("duplicatesProblems"));
        m_problems->setTextFormat(Qt::PlainText);
        m_problems->setWordWrap(true);
        m_problems->setAlignment(Qt::AlignHCenter);
        QFont callout = m_problems->font();
        callout.setPixelSize(12);
        m_problems->setFont(callout);
        QPalette palette = m_problems->palette();
        palette.setColor(QPalette::WindowText, Palette::destructiveRed());
        m_problems->setPalette(palette);
        m_problems->setAccessibleName(m_problems->text());
        column->addWidget(m_problems);
    }
    column->addSpacing(24);
    auto* buttons = new QWidget(this);
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(10);
    // The button is created only if something was moved, so m_openTrash isn't set here otherwise.
    if (movedAny) {
        m_openTrash = actionButton(StyledButton::Kind::secondary, L("Open Trash"),
                                   "duplicatesOpenTrash", buttons);
        // Opens the Trash directly, without a callback, and leaves this screen as it is.
        connect(m_openTrash, &QAbstractButton::clicked, this, [] { FileManager::openTrash(); });
        buttonLayout->addWidget(m_openTrash);
    }
    m_done = actionButton(StyledButton::Kind::primary, L("Done"), "duplicatesDoneButton", buttons);
    m_done->setDefault(true);
    // The keyboard comes to "Done" with the outcome: a screen reader hears it there.
    QStringList outcome{m_headline->text()};
    if (movedAny) {
        outcome.append(Lf("%@ freed", fileByteCount(freed).text()));
    }
    // Relies on m_problems being null unless the label was created above. With files moved and a
    // problem reported, the description has three parts: headline, size freed and problems.
    if (m_problems) {
        outcome.append(m_problems->text());
    }
    // Set as the description, not the name, so the button is still announced as "Done".
    m_done->setAccessibleDescription(outcome.join(QStringLiteral(". ")));
    connect(m_done, &QAbstractButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone) {
            onDone();
        }
    });
    buttonLayout->addWidget(m_done);
    addCentred(column, buttons);
    endColumn(column);
}

} // namespace vantyr
