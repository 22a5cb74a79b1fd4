// Turning fonts on or off when the list of activated fonts cannot be written: nothing changes
// that the list would not tell, and the user hears why.
#include "LibraryModelTestSupport.h"

#include "support/SaveBlock.h"
#include "system/NotificationCenter.h"

#include <QDirIterator>
#include <QSet>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// How the user turns the fonts on or off.
enum class Command {
    deactivateAll,
    deactivateSelection,
    deactivateOne,
    activateSelection,
    activateOne,
};

struct Case {
    Command command;
    // How many fonts the command names: more than 20 go in steps with progress.
    int fonts;
    Blocker blocker;
};

std::string nameOf(const Case& c)
{
    const char* commands[] = {"DeactivateAll", "DeactivateSelection", "DeactivateOne",
                              "ActivateSelection", "ActivateOne"};
    return std::string(commands[int(c.command)]) + std::to_string(c.fonts) + nameOf(c.blocker);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return nameOf(info.param);
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << nameOf(c);
}

// A library of copies of one font, and where the fonts stand.
class ActivationListTest : public LibraryModelTest {
protected:
    // A library of `count` font files, each under a name of its own.
    FontLibraryViewModel& libraryOfCopies(int count)
    {
        const QString root = env().path(QStringLiteral("Fonts"));
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(copyFont(fixtureFont(QStringLiteral("Alpha")),
                                 root + QStringLiteral("/A%1.ttf").arg(i)));
            m_files.append(root + QStringLiteral("/A%1.ttf").arg(i));
        }
        FontLibraryViewModel& model = libraryOf({FileURL::fromFolderPath(root)});
        EXPECT_EQ(model.fontsByURL().size(), count);
        return model;
    }

    QList<Font> fontsOf(const FontLibraryViewModel& model) const
    {
        QList<Font> fonts;
        for (const QString& file : m_files) {
            fonts.append(model.fontsByURL().value(FileURL::fromPath(file)));
        }
        return fonts;
    }

    static QSet<QString> recorded() { return recordedActivationPaths(); }
    static QSet<QString> linked() { return linkedFontPaths(); }
    static QSet<QString> listed() { return listedFontFiles(); }

    QStringList m_files;
};

class UnsavedActivationTest : public ActivationListTest,
                              public ::testing::WithParamInterface<Case> {};

TEST_P(UnsavedActivationTest, NothingChangesThatTheListCannotTellAndTheUserHearsWhy)
{
    const Case c = GetParam();
    const bool activate =
        c.command == Command::activateSelection || c.command == Command::activateOne;
    FontLibraryViewModel& model = libraryOfCopies(c.fonts);
    const QList<Font> fonts = fontsOf(model);
    const QSet<QString> all(m_files.begin(), m_files.end());
    if (!activate) {
        model.setActivation(true, fonts);
        ASSERT_TRUE(waitUntil([&] {
            return !model.operationProgress() && model.activatedFonts().size() == c.fonts;
        }));
        ASSERT_EQ(recorded(), all);
        ASSERT_EQ(linked(), all);
    }
    const QSet<QString> before = activate ? QSet<QString>() : all;
    settleBackgroundWork();

    SaveBlock block(c.blocker, FileURL::path(PersistenceService::shared().appFolderURL()));
    ASSERT_TRUE(block.blocking());
    switch (c.command) {
    case Command::deactivateAll:
        NotificationCenter::shared().post(Notifications::deactivateAllFontsRequested);
        break;
    case Command::deactivateSelection:
        model.setActivation(false, fonts);
        break;
    case Command::deactivateOne:
        model.deactivateFont(fonts.first());
        break;
    case Command::activateSelection:
        model.setActivation(true, fonts);
        break;
    case Command::activateOne:
        model.activateFont(fonts.first());
        break;
    }
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }));
    block.release();
    settleBackgroundWork();

    // clang-format off
    const QString told = activate
        ? QStringLiteral("Couldn't activate %1 font(s): the list of activated fonts could not be saved (%2). They stay off.")
        : QStringLiteral("Couldn't deactivate %1 font(s): the list of activated fonts could not be saved (%2). They stay on.");
    // clang-format on
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->contains(told.arg(c.fonts).arg(block.reason())))
        << model.errorMessage()->toStdString();
    EXPECT_FALSE(model.errorMessage()->contains(QStringLiteral("activated_fonts.json")))
        << "no word of trying again at the next save: " << model.errorMessage()->toStdString();
    EXPECT_EQ(model.activatedFonts().size(), before.size()) << "what the user sees";
    EXPECT_EQ(FontActivationService::shared().activatedFonts().size(), before.size());
    EXPECT_EQ(recorded(), before) << "what the records say";
    EXPECT_EQ(linked(), before) << "the links";
    const QSet<QString> listedNow = listed();
    for (const QString& file : m_files) {
        EXPECT_EQ(listedNow.contains(file), before.contains(file))
            << "what fontconfig lists: " << file.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnsavedActivationTest,
    ::testing::Values(Case{Command::deactivateAll, 30, Blocker::fileSizeLimit},
                      Case{Command::deactivateAll, 30, Blocker::readOnlyDataFolder},
                      Case{Command::deactivateAll, 5, Blocker::fileSizeLimit},
                      Case{Command::deactivateSelection, 30, Blocker::fileSizeLimit},
                      Case{Command::deactivateSelection, 30, Blocker::readOnlyDataFolder},
                      Case{Command::deactivateSelection, 5, Blocker::readOnlyDataFolder},
                      Case{Command::deactivateOne, 1, Blocker::fileSizeLimit},
                      Case{Command::activateSelection, 30, Blocker::fileSizeLimit},
                      Case{Command::activateSelection, 30, Blocker::readOnlyDataFolder},
                      Case{Command::activateSelection, 5, Blocker::fileSizeLimit},
                      Case{Command::activateOne, 1, Blocker::readOnlyDataFolder}),
    caseName);

// The disk fills while a long run turns fonts on: the list was written before its first link,
// but the one naming the fonts cannot be. What the run turned on goes off again, as the list
// still says, rather than stay on until the next start takes it back.
TEST_F(UnsavedActivationTest, FontsTurnedOnWhoseListCannotBeSavedGoOffAgain)
{
    FontLibraryViewModel& model = libraryOfCopies(30);
    settleBackgroundWork();
    model.setActivation(true, fontsOf(model));
    ASSERT_TRUE(model.operationProgress()) << "the run goes on in steps";
    SaveBlock block(Blocker::readOnlyDataFolder,
                    FileURL::path(PersistenceService::shared().appFolderURL()));
    ASSERT_TRUE(block.blocking());
    ASSERT_TRUE(waitUntil([&] {
        return !model.operationProgress() && model.errorMessage() &&
               model.errorMessage()->contains(QStringLiteral("They stay off"));
    })) << model.errorMessage().value_or(QString()).toStdString();
    block.release();
    settleBackgroundWork();

    EXPECT_TRUE(model.errorMessage()->contains(
        QStringLiteral("Couldn't activate 30 font(s): the list of activated fonts could not be "
                       "saved (%1). They stay off.")
            .arg(block.reason())));
    EXPECT_TRUE(model.activatedFonts().isEmpty());
    EXPECT_TRUE(FontActivationService::shared().activatedFonts().isEmpty());
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(linked().isEmpty());
    const QSet<QString> listedNow = listed();
    for (const QString& file : m_files) {
        EXPECT_FALSE(listedNow.contains(file)) << file.toStdString();
    }
}

// The fonts a selection turned on go off again when the list naming them cannot be saved, and the
// user hears what became of them: how many went off (only those the selection did turn on, not
// those that could not be turned on at all), and how many could not be turned off again and stay
// on, as the links and the model still have them.
struct OffAgainCase {
    const char* what;
    // Of the five fonts the selection names, how many files are gone before it is turned on.
    int missing;
    // Which link folders may not be written once the links are made: the turning off fails there.
    enum class Locked { none, firstFontsFolder, all } locked;
};

void PrintTo(const OffAgainCase& c, std::ostream* out)
{
    *out << c.what;
}

class TurningOffAgainTest : public ActivationListTest,
                            public ::testing::WithParamInterface<OffAgainCase> {
protected:
    // The folder that holds the link to `path`.
    static QString linkFolderOf(const QString& path)
    {
        QDirIterator it(FontRegistry::userFolder(),
                        QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isSymLink() && info.symLinkTarget() == path) {
                return info.absolutePath();
            }
        }
        return {};
    }
};

TEST_P(TurningOffAgainTest, TellsHowManyWentOffAndHowManyStayOn)
{
    const OffAgainCase c = GetParam();
    constexpr int count = 5;
    FontLibraryViewModel& model = libraryOfCopies(count);
    const QList<Font> fonts = fontsOf(model);
    for (int i = 0; i < c.missing; ++i) {
        ASSERT_TRUE(QFile::remove(m_files[count - 1 - i]));
    }
    settleBackgroundWork();

    SaveBlock block(Blocker::readOnlyDataFolder);
    ASSERT_TRUE(block.blocking());
    // The first word of the changed list comes after its save failed and before the fonts go
    // off again: the link folders are locked then.
    QStringList locked;
    bool linkedWhenLocked = false;
    QObject context;
    NotificationCenter::shared().observe(
        Notifications::activatedFontsChanged, &context, [&](const QVariant&) {
            if (!locked.isEmpty() || c.locked == OffAgainCase::Locked::none) {
                return;
            }
            linkedWhenLocked = linked().size() == count - c.missing;
            const QSet<QString> folders = [&] {
                QSet<QString> all;
                for (const QString& file : linked()) {
                    all.insert(linkFolderOf(file));
                }
                return all;
            }();
            locked = c.locked == OffAgainCase::Locked::all
                         ? QStringList(folders.begin(), folders.end())
                         : QStringList{linkFolderOf(m_files[0])};
            for (const QString& folder : std::as_const(locked)) {
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            }
        });
    model.setActivation(true, fonts);
    ASSERT_TRUE(waitUntil([&] { return !model.operationProgress(); }));
    for (const QString& folder : std::as_const(locked)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    block.release();
    settleBackgroundWork();

    // What stays on is what the links and the model say.
    const QSet<QString> on = linked();
    qint64 stayOn = 0;
    for (const QString& file : std::as_const(m_files)) {
        stayOn += on.contains(file) ? 1 : 0;
    }
    if (c.locked == OffAgainCase::Locked::none) {
        EXPECT_EQ(stayOn, 0);
    } else {
        EXPECT_TRUE(linkedWhenLocked) << "the links were all made when the folders were locked";
        EXPECT_GT(stayOn, 0);
    }
    EXPECT_EQ(model.activatedFonts().size(), stayOn) << "what the user sees";
    const qint64 off = count - c.missing - stayOn;
    QStringList told;
    if (c.missing > 0) {
        told.append(
            QStringLiteral("Couldn't activate %1 font(s) — they may be missing or corrupted.")
                .arg(c.missing));
    }
    // clang-format off
    QStringList unsaved;
    if (off > 0) {
        unsaved.append(QStringLiteral("Couldn't activate %1 font(s): the list of activated fonts could not be saved (%2). They stay off.").arg(off).arg(block.reason()));
    }
    if (stayOn > 0) {
        unsaved.append(off > 0
            ? QStringLiteral("%1 other font(s) could not be turned off again and stay on.").arg(stayOn)
            : QStringLiteral("The list of activated fonts could not be saved (%1), and %2 font(s) just turned on could not be turned off again: they stay on.").arg(block.reason()).arg(stayOn));
    }
    // clang-format on
    told.append(unsaved.join(QLatin1Char(' ')));
    // Beside what the failed saves of other files (the recent fonts) told.
    QStringList lines = model.errorMessage().value_or(QString()).split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith("Failed to save "); });
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
              told.join(QLatin1Char('\n')).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TurningOffAgainTest,
    ::testing::Values(OffAgainCase{"OnlyTheFontsTurnedOnAreCounted", 2, OffAgainCase::Locked::none},
                      OffAgainCase{"NoneGoesOffAgain", 0, OffAgainCase::Locked::all},
                      OffAgainCase{"SomeGoOffAgain", 1, OffAgainCase::Locked::firstFontsFolder}),
    [](const ::testing::TestParamInfo<OffAgainCase>& info) { return info.param.what; });

} // namespace
