/*
 * Builds a list of font records in which every value is computed from the loop index, with no
 * randomness or file access. The same count therefore gives the same records, and a shorter list
 * is a prefix of a longer one. Fields cycle with different periods, so optional values, scripts
 * and axes meet in many combinations.
 */
#pragma once

// Realistic font records for cache tests and the cache benchmark: a family per dozen faces, names
// in several scripts, languages, axes on some faces, and the long name-table texts (copyright,
// licence paragraph) that make real caches large.
#include "fonts/Font.h"

#include <QList>
#include <QString>

namespace vantyr::testing {

inline QList<Font> sampleFonts(int count)
{
    // The quotes, backslash and tab make a text format that escapes characters do so. Being
    // static, the string is implicitly shared by all records in memory, though a writer may still
    // emit it in full for each.
    static const QString licence =
        QStringLiteral("This Font Software is licensed under the SIL Open Font License, Version "
                       "1.1. This license is "
                       "available with a FAQ at: https://openfontlicense.org. Permission is hereby "
                       "granted, free of charge, "
                       "to any person obtaining a copy of the Font Software, to use, study, copy, "
                       "merge, embed, modify, "
                       "redistribute, and sell modified and unmodified copies of the Font "
                       "Software, subject to the "
                       "conditions that follow. \"Quoted\" text, back\\slashes and a tab\there.");
    static const QStringList styles = {"Thin",   "Light",     "Regular",   "Italic",
                                       "Medium", "SemiBold",  "Bold",      "BoldItalic",
                                       "Black",  "ExtraBold", "Condensed", "Кириллица"};
    static const QStringList scripts = {"Latin",      "Cyrillic", "Greek",
                                        "Vietnamese", "Armenian", "Georgian"};
    QList<Font> fonts;
    fonts.reserve(count);
    for (int i = 0; i < count; ++i) {
        // The divisor must match the number of styles: index 13 is family 1, style "Light". With
        // fewer styles, a family would repeat a style name.
        const int familyIndex = i / 12;
        const QString family = (familyIndex % 7 == 0 ? QStringLiteral("Шрифт Семья %1")
                                                     : QStringLiteral("Family Sans %1"))
                                   .arg(familyIndex);
        const QString style = styles[i % styles.size()];
        Font font;
        font.fileURL = QUrl::fromLocalFile(QStringLiteral("/home/user/Fonts/Library %1/%2-%3.%4")
                                               .arg(familyIndex / 50)
                                               .arg(family, style, i % 5 == 0 ? "ttc" : "otf"));
        font.familyName = family;
        font.styleName = style;
        // remove() edits in place, so it works on a copy; family 1 with "Light" gives
        // "FamilySans1-Light".
        font.postScriptName = QString(family).remove(' ') + '-' + style;
        font.supportsCyrillic = i % 3 != 0;
        // Weight runs on its own cycle of seven and doesn't follow the style name: "Bold" gets 6
        // at index 6 but 4 at index 18.
        font.weight = static_cast<FontWeight>(i % 7);
        font.isItalic = style.contains("Italic");
        // Every width class, and records that give none.
        font.widthClass = style == "Condensed" ? 3 : quint8(i % 10);
        font.category = static_cast<FontCategory>(i % 8);
        font.copyright =
            QStringLiteral("Copyright © 20%1 The %2 Project Authors (https://example.org/fonts/%1)")
                .arg(10 + i % 15)
                .arg(family);
        font.designer = QStringLiteral("Designer Name %1").arg(i % 40);
        font.manufacturer =
            i % 4 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("Foundry & Co."));
        font.license = licence;
        if (i % 9 == 0) {
            font.trademark = QStringLiteral("%1 is a trademark of Foundry & Co.").arg(family);
        }
        font.supportedLanguages = scripts.mid(0, 1 + i % scripts.size());
        // The step is a multiple of 1/8, which a double holds exactly, so lost fractions show up
        // in comparisons.
        font.fileModificationDate = Date::fromSecondsSinceReferenceDate(700000000.0 + i * 37.125);
        if (i % 6 == 0) {
            font.variationAxes = QList<VariationAxis>{{"wght", "Weight", 100, 900, 400},
                                                      {"wdth", "Width", 75, 125, 100}};
        } else if (i % 11 == 0) {
            // Reached at 11 or 22, but not 0 or 66, which take the branch above. The empty list is
            // assigned explicitly, while other records keep the field's default.
            font.variationAxes = QList<VariationAxis>{};
        }
        fonts.append(font);
    }
    return fonts;
}

} // namespace vantyr::testing
