#include "ActivationTestSupport.h"
#include "platform/Preferences.h"

using namespace vantyr;
using namespace vantyr::testing;

namespace {

const QString kKey = QStringLiteral("temporaryActivations");

// Counts what the record asks of the session scope.
struct RecordingRegistrar {
    QList<QUrl> unregistered;

    SessionFontRegistrar make()
    {
        SessionFontRegistrar registrar;
        registrar.registerFont = [](const QUrl&) {
            return SessionFontRegistrar::Result{SessionFontRegistrar::Result::registered, 0};
        };
        registrar.unregister = [this](const QUrl& url) {
            unregistered.append(url);
            return true;
        };
        return registrar;
    }
};

using TemporaryActivationsTest = ActivationTest;

TEST_F(TemporaryActivationsTest, LoadsOnlyAWellFormedRecord)
{
    const QVariantMap good = {
        {QStringLiteral("/f/A.otf"), QStringList{QStringLiteral("com.adobe.illustrator"),
                                                 QStringLiteral("com.adobe.illustrator")}},
        {QStringLiteral("/f/B.otf"), QVariantList{QStringLiteral("com.adobe.InDesign")}},
        {QStringLiteral("/f/C.otf"), QStringList{}},
    };
    const struct {
        const char* name;
        QVariant stored;
        int paths;
    } cases[] = {
        {"well formed", good, 3},
        {"a value that is a string", QVariantMap{{QStringLiteral("/f/A.otf"), QStringLiteral("x")}},
         0},
        {"an array holding a number",
         QVariantMap{{QStringLiteral("/f/A.otf"), QVariantList{QStringLiteral("x"), 3}}}, 0},
        {"not a dictionary", QStringList{QStringLiteral("/f/A.otf")}, 0},
        {"missing", QVariant(), 0},
    };
    for (const auto& c : cases) {
        if (c.stored.isValid()) {
            Preferences::shared().setValue(kKey, c.stored);
        } else {
            Preferences::shared().remove(kKey);
        }
        RecordingRegistrar registrar;
        TemporaryActivations record(Preferences::shared(), registrar.make());
        EXPECT_EQ(record.list.apps.size(), c.paths) << c.name;
    }

    Preferences::shared().setValue(kKey, good);
    RecordingRegistrar registrar;
    TemporaryActivations record(Preferences::shared(), registrar.make());
    EXPECT_EQ(record.list.apps.value(QStringLiteral("/f/A.otf")),
              QSet<QString>{QStringLiteral("com.adobe.illustrator")});
    EXPECT_EQ(record.list.pathsWithoutApps(), QStringList{QStringLiteral("/f/C.otf")});
    record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.InDesign"));
    record.save();
    EXPECT_EQ(
        Preferences::shared().value(kKey).toMap().value(QStringLiteral("/f/A.otf")).toStringList(),
        (QStringList{QStringLiteral("com.adobe.InDesign"),
                     QStringLiteral("com.adobe.illustrator")}));
}

TEST_F(TemporaryActivationsTest, MakePermanentTouchesOnlyListedFonts)
{
    RecordingRegistrar registrar;
    TemporaryActivations record(Preferences::shared(), registrar.make());
    int changes = 0;
    record.onChange = [&changes] { ++changes; };
    const QUrl listed = FileURL::fromPath(QStringLiteral("/f/A.otf"));
    const QUrl other = FileURL::fromPath(QStringLiteral("/f/B.otf"));

    record.makePermanent(listed);
    EXPECT_TRUE(registrar.unregistered.isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(Preferences::shared().contains(kKey)) << "nothing written for an empty record";

    EXPECT_TRUE(
        record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.illustrator")));
    EXPECT_FALSE(record.list.add(QStringLiteral("/f/A.otf"), QStringLiteral("com.adobe.InDesign")));
    record.makePermanent(other);
    EXPECT_TRUE(registrar.unregistered.isEmpty());

    record.makePermanent(listed);
    EXPECT_EQ(registrar.unregistered, QList<QUrl>{listed});
    EXPECT_TRUE(record.list.apps.isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Preferences::shared().value(kKey).toMap(), QVariantMap{});
}

} // namespace
