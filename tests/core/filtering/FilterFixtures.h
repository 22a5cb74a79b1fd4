/*
 * Shared helpers for the filter tests: a chainable builder for font records, functions that reduce
 * font lists to comparable texts, and a fixture that pins the locale. A test names a family and
 * style, chains the setters it needs, and lets the result convert to a Font. Setters return the
 * same builder and change just their own field, so nothing derived in the constructor is
 * recomputed.
 */
#pragma once

#include "basics/FileURL.h"
#include "filtering/FontFilter.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vantyr::testing {

// Builds a font record for filter tests: `FontSpec("Open Sans", "Bold").weight(FontWeight::bold)`.
// The PostScript name and file follow the names unless set.
class FontSpec {
public:
    explicit FontSpec(const char* family, const char* style = "Regular")
    {
        m_font.familyName = QString::fromUtf8(family);
        m_font.styleName = QString::fromUtf8(style);
        // Spaces are dropped: "Open Sans" and "Bold" give "OpenSans-Bold" and
        // /Fonts/OpenSans-Bold.otf. Fonts with the same names therefore share a URL unless file()
        // sets another.
        m_font.postScriptName =
            QString(m_font.familyName).remove(u' ') + u'-' + QString(m_font.styleName).remove(u' ');
        m_font.fileURL = FileURL::fromPath(QStringLiteral("/Fonts/") + m_font.postScriptName +
                                           QStringLiteral(".otf"));
    }
    FontSpec& postScript(const char* name)
    {
        // The file URL was already built from the earlier name and stays as it was.
        m_font.postScriptName = QString::fromUtf8(name);
        return *this;
    }
    FontSpec& file(const char* path)
    {
        m_font.fileURL = FileURL::fromPath(QString::fromUtf8(path));
        return *this;
    }
    FontSpec& weight(FontWeight weight)
    {
        m_font.weight = weight;
        return *this;
    }
    FontSpec& italic()
    {
        m_font.isItalic = true;
        return *this;
    }
    // Gives the font a single variation axis and leaves its weight and style name untouched.
    FontSpec& variable()
    {
        m_font.variationAxes =
            QList<VariationAxis>{{QStringLiteral("wght"), QStringLiteral("Weight"), 100, 900, 400}};
        return *this;
    }
    FontSpec& category(FontCategory category)
    {
        m_font.category = category;
        return *this;
    }
    FontSpec& languages(const QStringList& scripts)
    {
        m_font.supportedLanguages = scripts;
        return *this;
    }
    FontSpec& date(double secondsSinceReferenceDate)
    {
        m_font.fileModificationDate = Date{secondsSinceReferenceDate};
        return *this;
    }
    // Implicit, so a spec can stand directly in a QList<Font>; it returns a copy, and later
    // setters don't affect it.
    operator Font() const { return m_font; }

private:
    Font m_font;
};

// "Family Style" of each font, in list order.
inline QStringList namesOf(const QList<Font>& fonts)
{
    QStringList names;
    for (const Font& font : fonts) {
        names.append(FontFilter::nameSortKey(font));
    }
    return names;
}

inline QStringList styleNamesOf(const QList<Font>& fonts)
{
    QStringList names;
    for (const Font& font : fonts) {
        names.append(font.styleName);
    }
    return names;
}

// Sorting compares names the way English does, whatever the machine's locale.
class EnglishLocaleTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    // Captured at construction, before SetUp changes the default, so TearDown can restore it.
    QLocale m_saved;
};

} // namespace vantyr::testing
