#include "fonts/LicenseText.h"

#include "support/TestEnvironment.h"
#include "system/Localization.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

// Pads a text to at least 61 characters without adding any keyword.
QString longText(const QString& text)
{
    // The space keeps the filler apart from the last word of the text. Even an empty text comes
    // out at 62 characters, so a padded input is never returned merely for being short.
    return text + QStringLiteral(" ") + QString(61, QLatin1Char('x'));
}

} // namespace

class LicenseText : public vantyr::testing::IsolatedTest {};

// A trimmed text of up to 60 characters is its own short name. A longer one is searched for
// keywords, ignoring case as the upper-case OFL address shows, and comes back whole when none
// matches: "GNU Lesser General Public License" does not contain the unbroken phrase "GNU General
// Public License", so it is not reported as GNU GPL.
TEST_F(LicenseText, ShortLicenseName)
{
    // Set before the table so that the Russian words in the CC0 rows are proven to appear in the
    // English interface too.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::english);
    // Exactly at the limit: with a space on each side the input has 62 characters, so the row
    // passes only if the length is taken after trimming.
    const QString sixty(60, QLatin1Char('a'));
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("  Apache License  \n"), QStringLiteral("Apache License")},
        {QStringLiteral(" ") + sixty + QStringLiteral(" "), sixty},
        // 60 user-perceived characters written with 120 code points are still short.
        {QString(QStringLiteral("e\u0301")).repeated(60),
         QString(QStringLiteral("e\u0301")).repeated(60)},
        {longText(QStringLiteral("This Font Software is licensed under the SIL Open Font License")),
         QStringLiteral("SIL Open Font License 1.1")},
        {longText(QStringLiteral("See https://openfontlicense.org for details")),
         QStringLiteral("SIL Open Font License 1.1")},
        {longText(QStringLiteral("See http://SCRIPTS.SIL.ORG/OFL")),
         QStringLiteral("SIL Open Font License 1.1")},
        {longText(QStringLiteral("Apache License, version 2, or the MIT License")),
         QStringLiteral("Apache License 2.0")},
        {longText(QStringLiteral("Ubuntu Font Licence")),
         QStringLiteral("Ubuntu Font License 1.0")},
        {longText(QStringLiteral("MIT licence")), QStringLiteral("MIT License")},
        {longText(QStringLiteral("Creative Commons Zero")),
         QStringLiteral("CC0 1.0 (общественное достояние)")},
        {longText(QStringLiteral("CC0 1.0 Universal")),
         QStringLiteral("CC0 1.0 (общественное достояние)")},
        {longText(QStringLiteral("GNU General Public License v2")), QStringLiteral("GNU GPL")},
        {longText(QStringLiteral("GNU Lesser General Public License")),
         longText(QStringLiteral("GNU Lesser General Public License"))},
        // Spelled with a c, the SIL and GNU keywords do not match.
        {longText(QStringLiteral("SIL Open Font Licence, GNU General Public Licence")),
         longText(QStringLiteral("SIL Open Font Licence, GNU General Public Licence"))},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(shortLicenseName(input), expected) << input.toStdString();
    }

    // The names are the same in the Russian interface.
    LocalizationManager::shared().setCurrentLanguage(AppLanguage::russian);
    // One name with Russian words and one without are enough to show that neither is translated.
    EXPECT_EQ(shortLicenseName(longText(QStringLiteral("CC0 1.0 Universal"))),
              QStringLiteral("CC0 1.0 (общественное достояние)"));
    EXPECT_EQ(shortLicenseName(longText(QStringLiteral("MIT licence"))),
              QStringLiteral("MIT License"));
}

TEST_F(LicenseText, CleanCopyrightText)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Copyright © 2015 Example Foundry"),
         QStringLiteral("2015 Example Foundry")},
        {QStringLiteral("Copyright (C) 2008, Example"), QStringLiteral("2008, Example")},
        {QStringLiteral("Copyright: 2010-2012 Example"), QStringLiteral("2010-2012 Example")},
        {QStringLiteral("© Example"), QStringLiteral("Example")},
        {QStringLiteral("(c)2019 Example"), QStringLiteral("2019 Example")},
        {QStringLiteral("- Example Foundry"), QStringLiteral("Example Foundry")},
        {QStringLiteral("Copyrighted 2001 Example"), QStringLiteral("ed 2001 Example")},
        {QStringLiteral("COPYRIGHT\n\t2001 Example"), QStringLiteral("2001 Example")},
        {QStringLiteral("  Copyright  "), QStringLiteral("  Copyright  ")},
        {QStringLiteral(" :, - "), QStringLiteral(" :, - ")},
        {QStringLiteral("Copyright ©"), QStringLiteral("Copyright ©")},
        {QString(), QString()},
        // A sign carrying a combining mark is another character, not the copyright sign.
        {QStringLiteral("©\u0301 Example"), QStringLiteral("©\u0301 Example")},
        {QStringLiteral("Example 2020"), QStringLiteral("Example 2020")},
    };
    for (const auto& [input, expected] : cases) {
        // A failed row does not stop the loop, so the input is printed to tell which one it was.
        // QString compares null and empty as equal, so the empty row accepts either.
        EXPECT_EQ(cleanCopyrightText(input), expected) << input.toStdString();
    }
}
