#pragma once

#include "GridTestSupport.h"

#include "fonts/FontParser.h"

#include <QEnterEvent>
#include <QFileInfo>

// Real font files copied into the test's home (outside the system font folders, so that they
// can be turned on and off), read by the parser and gathered under one family name.
class CardTest : public GridTest {
protected:
    QString copyIntoHome(const QString& source, const QString& name = QString())
    {
        const QString folder = env().path(QStringLiteral("Library"));
        QDir().mkpath(folder);
        const QString target =
            folder + QLatin1Char('/') + (name.isEmpty() ? QFileInfo(source).fileName() : name);
        if (!QFile::exists(target)) {
            QFile::copy(source, target);
        }
        return target;
    }

    // Every face of the files, renamed into one family.
    QList<vantyr::Font> family(const QString& name, const QStringList& sources)
    {
        QList<vantyr::Font> fonts;
        for (const QString& source : sources) {
            for (vantyr::Font font :
                 vantyr::FontParser::parseFile(QUrl::fromLocalFile(copyIntoHome(source)))) {
                font.familyName = name;
                fonts.append(font);
            }
        }
        return fonts;
    }

    static QString dejavu(const QString& file)
    {
        return QStringLiteral("/usr/share/fonts/truetype/dejavu/") + file;
    }
    static QString cantarell(const QString& file)
    {
        return QStringLiteral("/usr/share/fonts/opentype/cantarell/") + file;
    }
    static QString fixture(const QString& file)
    {
        return QStringLiteral(VANTYR_FIXTURES_DIR "/fonts/") + file;
    }

    void hover(vantyr::NativeCardItem* card, bool on)
    {
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), card->mapToGlobal(QPointF(20, 20)));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(card, on ? static_cast<QEvent*>(&enter) : &leave);
    }
};
