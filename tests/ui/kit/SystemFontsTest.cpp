#include "ui/kit/Style.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace vantyr;

namespace {

QImage picture(const QFont& font, const QString& text)
{
    QImage image(200, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignVCenter, text);
    return image;
}

} // namespace

// The monospaced font names the family fontconfig matches for the system's own, which must come
// to the very face Qt picks for the system's font, at the sizes and weights the screens set,
// drawing the counts, badges and paths they show in both interface languages with the same
// pixels.
TEST(SystemFontsTest, TheMonospacedFontIsTheFaceQtPicksForTheSystemsOwn)
{
    const struct {
        double pixels;
        QFont::Weight weight;
    } cases[] = {{11, QFont::Normal},
                 {10, QFont::Normal},
                 {9, QFont::DemiBold},
                 {12, QFont::Medium},
                 {14.5, QFont::Normal}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        SCOPED_TRACE(int(c.weight));
        QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        QFont named = SystemFonts::monospaced();
        for (QFont* font : {&system, &named}) {
            font->setPointSizeF(c.pixels * 0.75);
            font->setWeight(c.weight);
        }
        const QFontInfo expected(system);
        const QFontInfo drawn(named);
        EXPECT_EQ(drawn.family(), expected.family());
        EXPECT_EQ(drawn.styleName(), expected.styleName());
        EXPECT_EQ(drawn.weight(), expected.weight());
        EXPECT_EQ(drawn.pointSizeF(), expected.pointSizeF());
        for (const QString& text :
             {QStringLiteral("1 style"), QStringLiteral("12 styles"), QStringLiteral("0123456789"),
              QStringLiteral("1 стиль"), QStringLiteral("25 стилей"),
              QStringLiteral("~/.local/share/Vantyr/Backups")}) {
            SCOPED_TRACE(qPrintable(text));
            const QImage shown = picture(named, text);
            EXPECT_EQ(shown, picture(system, text));
            EXPECT_NE(shown, picture(named, QString()));
        }
    }
}
