/*
 * Checks who may get automatic font activation: the user's stored choices, the rule that applies
 * them, and the identifiers that both rely on. load() turns preferences into a plain value and
 * allows() decides from that value alone, while AutoActivationApps maps a process or a desktop
 * file to the identifier the choices are stored under. Preferences start empty, and desktop files
 * come from folders the tests fill themselves. The order of writes matters in the first and last
 * tests, where later expectations build on earlier ones.
 */
#include "autoactivation/AutoActivationAppFilter.h"
#include "support/TestEnvironment.h"
#include "system/DesktopEntries.h"
#include "system/NotificationCenter.h"
#include "system/Preferences.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include <QSignalSpy>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

using AutoActivationAppFilterTest = IsolatedTest;

const QString kDisabled = QStringLiteral("autoActivationDisabledApps");

TEST_F(AutoActivationAppFilterTest, StoresChoicesSortedAndAnnouncesEveryWrite)
{
    EXPECT_EQ(AutoActivationAppFilter::load(), AutoActivationAppFilter{});
    int notifications = 0;
    QObject context;
    NotificationCenter::shared().observe(Notifications::autoActivationAppsDidChange, &context,
                                         [&notifications](const QVariant&) { ++notifications; });

    AutoActivationAppFilter::setEnabled(false, "com.microsoft.Word");
    AutoActivationAppFilter::setEnabled(false, "com.adobe.Photoshop");
    // Word was switched off first, yet Photoshop leads: the stored order does not depend on the
    // order of the calls.
    EXPECT_EQ(Preferences::shared().value(kDisabled).toStringList(),
              (QStringList{"com.adobe.Photoshop", "com.microsoft.Word"}));
    EXPECT_EQ(AutoActivationAppFilter::load().disabled,
              (QSet<QString>{"com.adobe.Photoshop", "com.microsoft.Word"}));
    AutoActivationAppFilter::setEnabled(true, "com.microsoft.Word");
    EXPECT_EQ(AutoActivationAppFilter::load().disabled, QSet<QString>{"com.adobe.Photoshop"})
        << "a one-element list reads back as a list";
    AutoActivationAppFilter::setEnabled(true, "com.adobe.Photoshop");
    AutoActivationAppFilter::setEnabled(true, "org.example.Never");
    EXPECT_TRUE(AutoActivationAppFilter::load().disabled.isEmpty());
    // Two switch-offs and three switch-ons. The last one names a program that was never off, so a
    // call that leaves the set as it was still announces itself.
    EXPECT_EQ(notifications, 5);

    AutoActivationAppFilter::setOtherApps(false);
    EXPECT_FALSE(AutoActivationAppFilter::load().otherApps);
    // Without a stored value other programs are allowed, so removing the key undoes the false
    // written above.
    Preferences::shared().remove("autoActivationOtherApps");
    EXPECT_TRUE(AutoActivationAppFilter::load().otherApps);
    // A number where a list belongs must read as nothing disabled.
    Preferences::shared().setValue(kDisabled, 42);
    EXPECT_TRUE(AutoActivationAppFilter::load().disabled.isEmpty());
}

TEST_F(AutoActivationAppFilterTest, AllowRule)
{
    // The rows pin the precedence. A disabled program is refused even with otherApps on; a known
    // one passes even with otherApps off; anything else, a program without an identifier included,
    // follows otherApps. The last row shows that a lower-case spelling does not count as a known
    // program.
    const struct {
        std::optional<QString> id;
        QSet<QString> disabled;
        bool otherApps;
        bool allowed;
    } cases[] = {
        {std::nullopt, {}, true, true},
        {std::nullopt, {}, false, false},
        {"com.apple.TextEdit", {}, false, true},
        {"org.inkscape.Inkscape", {}, false, true},
        {"com.example.Editor", {}, false, false},
        {"com.example.Editor", {}, true, true},
        {"com.adobe.Photoshop", {"com.adobe.Photoshop"}, true, false},
        {"com.example.Editor", {"com.example.Editor"}, true, false},
        {"com.adobe.indesign", {}, false, false},
    };
    for (const auto& c : cases) {
        const AutoActivationAppFilter filter{c.disabled, c.otherApps};
        EXPECT_EQ(filter.allows(c.id), c.allowed) << qPrintable(c.id.value_or("(none)"));
    }
}

TEST_F(AutoActivationAppFilterTest, KnowsProgramsByDesktopIDAndExecutable)
{
    const auto idOf = [](const char* desktopID, const char* executable) {
        RunningApplication app;
        app.desktopID = QString::fromLatin1(desktopID);
        app.executableName = QString::fromLatin1(executable);
        return AutoActivationApps::bundleIDFor(app);
    };
    // The executable's name is enough when there is no desktop ID, and Writer's own desktop ID
    // leads to the same suite, so one choice covers both.
    EXPECT_EQ(idOf("", "soffice.bin"), QStringLiteral("org.libreoffice.LibreOffice"));
    EXPECT_EQ(idOf("libreoffice-writer", "soffice.bin"),
              QStringLiteral("org.libreoffice.LibreOffice"));
    EXPECT_EQ(idOf("org.gimp.GIMP", "gimp-2.10"), QStringLiteral("gimp"));
    // An unknown desktop ID serves as the identifier itself. With neither a desktop ID nor a known
    // executable there is none, the case AllowRule tests with std::nullopt.
    EXPECT_EQ(idOf("com.example.Editor", "editor"), QStringLiteral("com.example.Editor"));
    EXPECT_EQ(idOf("", "bash"), std::nullopt);
    EXPECT_EQ(AutoActivationApps::known().first(), QStringLiteral("com.adobe.Photoshop"));
    EXPECT_TRUE(AutoActivationApps::knownBundleIDs().contains("com.apple.TextEdit"));

    // The process of this test, as /proc describes it.
    const auto self = RunningApplication::lookUp(qint32(QCoreApplication::applicationPid()));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->executablePath, QCoreApplication::applicationFilePath());
    EXPECT_EQ(self->uid, quint32(::getuid()));
    // The number fits in qint32 but lies above any process id Linux hands out, so no running
    // process can match it.
    EXPECT_EQ(RunningApplication::lookUp(2000000000), std::nullopt);
}

TEST_F(AutoActivationAppFilterTest, ListsInstalledKnownProgramsInTableOrder)
{
    // A fresh home has none of the machine's programs (scripts/setup installs FontForge there) and
    // looks in none of its folders.
    EXPECT_TRUE(AutoActivationApps::installed().isEmpty());
    for (const QString& folder : DesktopEntries::applicationFolders()) {
        EXPECT_TRUE(folder.startsWith(env().root() + "/")) << folder.toStdString();
    }

    // The machine's programs, as the test has them: its own XDG_DATA_DIRS.
    const QString system = env().dataDirs();
    // ASSERT_TRUE returns from the function it stands in, so the lambda must return void, and a
    // failed write leaves the lambda but not the test.
    const auto desktop = [](const QString& path, const QByteArray& body) {
        ASSERT_TRUE(writeFile(path, "[Desktop Entry]\nType=Application\n" + body));
    };
    desktop(system + "/applications/org.inkscape.Inkscape.desktop",
            "Name=Inkscape\nName[ru]=Инкскейп\nIcon=org.inkscape.Inkscape\n");
    desktop(system + "/applications/libreoffice-writer.desktop", "Name=LibreOffice Writer\n");
    desktop(system + "/applications/com.apple.TextEdit.desktop", "Name=TextEdit.app\n");
    desktop(system + "/applications/org.kde.krita.desktop", "Name=Krita\nHidden=true\n");
    // The user's own desktop file hides the system's.
    desktop(env().dataHome() + "/applications/scribus.desktop", "Name=Scribus (mine)\n");
    desktop(system + "/applications/scribus.desktop", "Name=Scribus\n");

    // Only Inkscape has a Russian name; the others fall back to their plain Name.
    const QList<AutoActivationApps::InstalledApp> apps = AutoActivationApps::installed("ru");
    QStringList ids;
    QStringList names;
    for (const auto& app : apps) {
        ids << app.bundleID;
        names << app.name;
    }
    // Neither the order of writing nor that of names: Scribus stands before LibreOffice. Krita is
    // absent because its file says Hidden=true, and Writer appears under the suite's identifier.
    EXPECT_EQ(ids, (QStringList{"com.apple.TextEdit", "org.inkscape.Inkscape", "scribus",
                                "org.libreoffice.LibreOffice"}));
    // The ".app" ending of "TextEdit.app" is dropped from the shown name.
    EXPECT_EQ(names, (QStringList{"TextEdit", "Инкскейп", "Scribus (mine)", "LibreOffice Writer"}));
    EXPECT_EQ(apps[1].icon, QStringLiteral("org.inkscape.Inkscape"));

    // Both places have to be emptied, since scribus has a file in each. The empty result then
    // shows that the list is read anew and not remembered.
    QDir(system + "/applications").removeRecursively();
    QFile::remove(env().dataHome() + "/applications/scribus.desktop");
    EXPECT_TRUE(AutoActivationApps::installed().isEmpty());
}

} // namespace
