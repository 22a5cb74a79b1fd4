#pragma once

#include "../app/ShellTestSupport.h"

#include "basics/FileURL.h"
#include "fonts/FontParser.h"
#include "library/FontImagesCache.h"
#include "ui/cards/FontPreviews.h"
#include "ui/detail/DetailPanelView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QStringList>
#include <gtest/gtest.h>

// Real fonts and real cover images in the test's home: a variable face, a CJK collection and a
// plain family, each in its own folder so that covers can be put beside it.
class DetailTest : public ShellTest {
protected:
    static constexpr const char* variableSource =
        "/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf";
    static constexpr const char* cjkSource = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    static constexpr const char* plainSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Copies a font into `folder` of the home and reads its faces.
    QList<vantyr::Font> installFont(const char* source, const QString& folder)
    {
        const QString dir = env().path(folder);
        QDir().mkpath(dir);
        const QString target =
            dir + QLatin1Char('/') + QFileInfo(QString::fromLatin1(source)).fileName();
        if (!QFile::exists(target)) {
            EXPECT_TRUE(QFile::copy(QString::fromLatin1(source), target)) << source;
        }
        return vantyr::FontParser::parseFile(QUrl::fromLocalFile(target));
    }

    // A cover picture: a diagonal gradient between two colours with a large white disc, so
    // that the middle of the picture and its corners are easy to tell apart.
    static QImage coverPicture(const QSize& size, const QColor& from, const QColor& to)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, 230));
        const int r = std::min(size.width(), size.height()) / 5;
        painter.drawEllipse(QPoint(size.width() / 2, size.height() / 2), r, r);
        painter.end();
        return image;
    }

    static QList<std::pair<QColor, QColor>> palettes()
    {
        return {{QColor(40, 60, 160), QColor(140, 40, 160)},
                {QColor(230, 120, 40), QColor(220, 50, 110)},
                {QColor(20, 140, 130), QColor(60, 180, 80)},
                {QColor(50, 50, 60), QColor(120, 120, 140)},
                {QColor(200, 170, 40), QColor(200, 90, 30)}};
    }

    // Writes `count` named covers of `family` into `folder`; returns their paths.
    QStringList writeCovers(const QString& folder, const QString& family, int count,
                            const QSize& size = QSize(1200, 860), const char* format = "jpg")
    {
        QStringList paths;
        QDir().mkpath(env().path(folder));
        for (int i = 0; i < count; ++i) {
            const auto [from, to] = palettes().at(i % palettes().size());
            const QString path =
                env().path(folder) + QStringLiteral("/%1 cover-%2.%3")
                                         .arg(vantyr::CoverFiles::safeFamilyName(family))
                                         .arg(i + 1, 2, 10, QLatin1Char('0'))
                                         .arg(QString::fromLatin1(format));
            EXPECT_TRUE(coverPicture(size, from, to).save(path, nullptr, 92)) << qPrintable(path);
            paths.append(path);
        }
        return paths;
    }

    // Where `preview` falls short of showing the lines of its paragraph (all of them, or as many
    // as it may draw): not shaped yet, lower than they need, or cut by a widget around it up to
    // `content`. Empty when every line it draws lies inside the panel's column.
    static QString clippedLines(const vantyr::NativeFontPreview* preview, const QWidget* content)
    {
        if (!preview->isPreviewReady()) {
            return QStringLiteral("not shaped");
        }
        const int needed = preview->heightForWidth(preview->width());
        if (preview->height() < needed) {
            return QStringLiteral("%1 lines need %2 px, it is %3 px tall")
                .arg(preview->lineCount(preview->width()))
                .arg(needed)
                .arg(preview->height());
        }
        for (const QWidget* w = preview; w != content; w = w->parentWidget()) {
            const QWidget* parent = w->parentWidget();
            if (!parent) {
                return QStringLiteral("outside the column");
            }
            if (!parent->rect().contains(w->geometry())) {
                return QStringLiteral("cut by %1").arg(parent->objectName());
            }
        }
        return {};
    }

    // What keeps the panel's sample and glyph rows from showing all their lines, one line per
    // row; empty once they do and the column is as tall as its rows need.
    static QString unsettledRows(const vantyr::DetailPanelView* panel)
    {
        const QWidget* content = panel->scrollArea()->widget();
        QList<vantyr::NativeFontPreview*> previews = panel->glyphPreviews();
        previews.prepend(panel->sampleButton()->preview());
        QStringList faults;
        for (const vantyr::NativeFontPreview* preview : previews) {
            const QString fault = clippedLines(preview, content);
            if (!fault.isEmpty()) {
                faults.append(preview->inputs().text.left(8) + QStringLiteral(": ") + fault);
            }
        }
        const int columnHeight = content->heightForWidth(content->width());
        if (content->height() < columnHeight) {
            faults.append(QStringLiteral("column needs %1 px, it is %2 px tall")
                              .arg(columnHeight)
                              .arg(content->height()));
        }
        return faults.join(QLatin1Char('\n'));
    }

    static void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};
