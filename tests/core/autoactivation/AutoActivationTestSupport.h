#pragma once

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "autoactivation/AutoActivationIndex.h"
#include "autoactivation/AutoActivationService.h"
#include "basics/FileURL.h"
#include "fonts/Font.h"
#include "googlefonts/GoogleFontsService.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantyr::testing {

// Font records over real files copied into the test's home: the index reads only the records,
// answering tests whether the files exist.
class AutoActivationTest : public IsolatedTest {
protected:
    // A copy of a committed fixture font at `relative` under the test's home.
    QString
    copyFixture(const QString& relative,
                const QString& fixture = QStringLiteral("activation/VantyrTestAlpha-Regular.ttf"))
    {
        const QString path = env().path(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(fixturePath(fixture), path);
        return path;
    }

    // A record of the face `postScriptName` in a copy at `relative`.
    Font font(const QString& relative, const QString& family, const QString& style,
              const QString& postScriptName, std::optional<double> modified = std::nullopt,
              bool variable = false)
    {
        Font record;
        record.fileURL = FileURL::fromPath(fileFor(relative));
        record.familyName = family;
        record.styleName = style;
        record.postScriptName = postScriptName;
        if (modified) {
            record.fileModificationDate = Date::fromSecondsSinceReferenceDate(*modified);
        }
        if (variable) {
            record.variationAxes = QList<VariationAxis>{{"wght", "Weight", 100, 900, 400}};
        }
        return record;
    }

    QString fileFor(const QString& relative)
    {
        const QString path = env().path(relative);
        if (!QFileInfo::exists(path)) {
            copyFixture(relative);
        }
        return path;
    }

    static QStringList paths(const QList<AutoActivationIndex::Entry>& entries)
    {
        QStringList list;
        for (const auto& entry : entries) {
            list << FileURL::path(entry.url);
        }
        return list;
    }
};

// Fresh services per test; the service goes first, since its thread reads the registry.
class AutoActivationServiceTest : public AutoActivationTest {
protected:
    void SetUp() override
    {
        AutoActivationTest::SetUp();
        resetServices();
    }
    void TearDown() override
    {
        resetServices();
        AutoActivationTest::TearDown();
    }
    static void resetServices()
    {
        AutoActivationService::resetSharedForTesting();
        GoogleFontsService::resetSharedForTesting();
        FontActivationService::resetSharedForTesting();
        TemporaryActivations::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
    }
    AutoActivationService& service() { return AutoActivationService::shared(); }
};

} // namespace vantyr::testing
