#pragma once

#include "activation/FontActivationService.h"
#include "activation/TemporaryActivations.h"
#include "basics/FileURL.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vantyr::testing {

// A fresh home, registry, activation service and temporary-activation record per test.
class ActivationTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        resetServices();
    }
    void TearDown() override
    {
        resetServices();
        IsolatedTest::TearDown();
    }

    static void resetServices()
    {
        FontActivationService::resetSharedForTesting();
        TemporaryActivations::resetSharedForTesting();
        FontRegistry::resetSharedForTesting();
    }

    FontActivationService& service() { return FontActivationService::shared(); }

    // A copy of one of the fixture fonts ("Alpha", "Beta", "Gamma") under the test's sources.
    QUrl font(const QString& fixture, const QString& relative)
    {
        const QString path = env().path(QStringLiteral("sources/") + relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy(fixturePath(QStringLiteral("activation/VantyrTest%1-Regular.ttf").arg(fixture)),
                    path);
        return FileURL::fromPath(path);
    }
};

} // namespace vantyr::testing
