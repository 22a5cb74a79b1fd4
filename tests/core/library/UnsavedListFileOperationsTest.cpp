// Operations on font files that carry an activation along (a pack update trashing an entry, a
// duplicate moved to the Trash, an import replacing a file) when the list of activated fonts
// cannot be written: the font stays on, in the list, as a link and for fontconfig, its file
// stays where it was, and the user hears why in the operation's own message.
#include "LibraryModelTestSupport.h"

#include "support/PackArchives.h"
#include "support/SaveBlock.h"

#include <QSet>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

enum class Operation {
    // A newer version of a pack no longer carries the entry of the font that is on.
    packUpdate,
    // The font that is on is the copy of a duplicate that goes to the Trash.
    duplicateToTrash,
    // An import puts a new version of the font that is on in its place.
    importReplacement,
};

struct Case {
    Operation operation;
    Blocker blocker;
};

std::string nameOf(const Case& c)
{
    const char* operations[] = {"PackUpdate", "DuplicateToTrash", "ImportReplacement"};
    return operations[int(c.operation)] + nameOf(c.blocker);
}

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return nameOf(info.param);
}

void PrintTo(const Case& c, std::ostream* out)
{
    *out << nameOf(c);
}

class UnsavedListFileOperations : public LibraryModelTest,
                                  public ::testing::WithParamInterface<Case> {
protected:
    QString packsPath() { return FileURL::path(PersistenceService::shared().packsFolderURL()); }

    // A pack "Grotesk" with one entry per {slug, fixture}.
    QUrl pack(const QString& fileName, const QList<QPair<QString, QString>>& entries)
    {
        QList<QPair<QString, QString>> members;
        for (const auto& [slug, fixture] : entries) {
            members.append({QStringLiteral("%1/%2.ttf").arg(slug, fixture), fixtureFont(fixture)});
        }
        const QString path = env().path(QStringLiteral("Downloads/") + fileName);
        EXPECT_TRUE(writeGroteskPack(path, members));
        return FileURL::fromPath(path);
    }

    static FontPackEntry entry(const QString& slug)
    {
        FontPackEntry e;
        e.slug = slug;
        e.name = slug;
        return e;
    }

    static void installPack(FontLibraryViewModel& model, const QUrl& url,
                            const QList<FontPackEntry>& entries, const QStringList& stale)
    {
        model.installPack(url, entries, QStringLiteral("Grotesk"), QStringLiteral("grotesk"),
                          stale);
    }

    static bool settled(FontLibraryViewModel& model)
    {
        return waitUntil([&] { return !model.operationProgress() && !model.isScanningLibrary(); },
                         60000);
    }

    static std::optional<Font> fontAt(const FontLibraryViewModel& model, const QString& path)
    {
        const auto font = model.fontsByURL().constFind(FileURL::fromPath(path));
        if (font == model.fontsByURL().constEnd()) {
            return std::nullopt;
        }
        return *font;
    }

    // Turns the font at `path` on, as the user would, and waits until every place says so.
    static void turnOn(FontLibraryViewModel& model, const QString& path)
    {
        const std::optional<Font> font = fontAt(model, path);
        ASSERT_TRUE(font) << path.toStdString();
        model.activateFont(*font);
        ASSERT_TRUE(model.activatedFonts().contains(font->fileURL));
        ASSERT_EQ(recordedActivationPaths(), QSet<QString>{path});
        ASSERT_EQ(linkedFontPaths(), QSet<QString>{path});
    }

    // Imports `file` with the import sheet's choices and waits for its end.
    static void import(FontLibraryViewModel& model, const QString& file)
    {
        QSignalSpy rebuilt(&model, &FontLibraryViewModel::libraryRebuilt);
        model.runImport({FileURL::fromPath(file)}, true, {}, false);
        ASSERT_TRUE(waitUntil(
            [&] {
                return !model.operationProgress() && rebuilt.count() > 0 &&
                       !model.isScanningLibrary();
            },
            60000));
    }

    QString importedPath(const QString& name)
    {
        return FileURL::path(PersistenceService::shared().importedFontsFolderURL()) +
               QLatin1Char('/') + name;
    }
};

TEST_P(UnsavedListFileOperations, TheFontStaysOnWhereItWasAndTheUserHearsWhy)
{
    const Case c = GetParam();
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));

    // The font that is on, and how the operation is started once saves fail.
    QString on;
    std::function<void()> operate;
    std::optional<DuplicateTrashResult> trashResult;
    switch (c.operation) {
    case Operation::packUpdate: {
        installPack(model,
                    pack(QStringLiteral("grotesk-1.vantyr"), {{"sans", "Alpha"}, {"mono", "Beta"}}),
                    {entry("sans"), entry("mono")}, {});
        ASSERT_TRUE(settled(model));
        on = packsPath() + QStringLiteral("/Grotesk/mono/Beta.ttf");
        const QUrl next = pack(QStringLiteral("grotesk-2.vantyr"), {{"sans", "Alpha"}});
        operate = [&model, next] { installPack(model, next, {}, {QStringLiteral("mono")}); };
        break;
    }
    case Operation::duplicateToTrash: {
        const QString folder = env().home() + QStringLiteral("/Fonts");
        on = folder + QStringLiteral("/A/Alpha.ttf");
        const QString kept = folder + QStringLiteral("/B/Alpha.ttf");
        ASSERT_TRUE(copyFont(fixtureFont(QStringLiteral("Alpha")), on));
        ASSERT_TRUE(copyFont(fixtureFont(QStringLiteral("Alpha")), kept));
        model.addFolder(FileURL::fromFolderPath(folder));
        ASSERT_TRUE(settled(model));
        operate = [&model, &trashResult, on, kept] {
            model.moveDuplicatesToTrash(
                {{FileURL::fromPath(on), FileURL::fromPath(kept)}},
                [&trashResult](const DuplicateTrashResult& result) { trashResult = result; });
        };
        break;
    }
    case Operation::importReplacement: {
        import(model, fixtureFont(QStringLiteral("Alpha")));
        on = importedPath(QStringLiteral("VantyrTestAlpha-Regular.ttf"));
        ASSERT_TRUE(model.activatedFonts().contains(FileURL::fromPath(on)));
        const QString newVersion = env().path(QStringLiteral("New/VantyrTestAlpha-Regular.ttf"));
        ASSERT_TRUE(copyFont(
            fixturePath(QStringLiteral("activation/VantyrTestAlpha-NewVersion.ttf")), newVersion));
        operate = [this, &model, newVersion] { import(model, newVersion); };
        break;
    }
    }
    if (!model.activatedFonts().contains(FileURL::fromPath(on))) {
        turnOn(model, on);
    }
    const QByteArray contents = readFile(on);
    model.setErrorMessage(std::nullopt);
    settleBackgroundWork();

    SaveBlock block(c.blocker);
    ASSERT_TRUE(block.blocking());
    operate();
    ASSERT_TRUE(settled(model));
    if (c.operation == Operation::duplicateToTrash) {
        ASSERT_TRUE(waitUntil([&] { return trashResult.has_value(); }));
    }
    block.release();
    settleBackgroundWork();

    // clang-format off
    const QString unsaved = QStringLiteral("the list of activated fonts could not be saved (%1)").arg(block.reason());
    const QString told = c.operation == Operation::packUpdate
        ? QStringLiteral("Couldn't update the pack: %1. Nothing was changed.").arg(unsaved)
        : c.operation == Operation::duplicateToTrash
        ? QStringLiteral("Couldn't move 1 files to the Trash: %1. They stay on, with their tags and marks.").arg(unsaved)
        : QStringLiteral("Programs may go on seeing the earlier version of 1 replaced font(s) that are on: %1. Turn them off and on again to show the new one.").arg(unsaved);
    // clang-format on
    if (trashResult) {
        EXPECT_TRUE(trashResult->moved.isEmpty());
        EXPECT_EQ(trashResult->problems, QStringList{told});
    } else {
        ASSERT_TRUE(model.errorMessage());
        EXPECT_TRUE(model.errorMessage()->contains(told)) << model.errorMessage()->toStdString();
    }
    const QUrl file = FileURL::fromPath(on);
    EXPECT_TRUE(model.activatedFonts().contains(file)) << "what the user sees";
    EXPECT_EQ(model.activatedFonts().size(), 1);
    EXPECT_EQ(FontActivationService::shared().activatedFonts(), QSet<QUrl>{file});
    EXPECT_EQ(recordedActivationPaths(), QSet<QString>{on}) << "what the records say";
    EXPECT_EQ(linkedFontPaths(), QSet<QString>{on}) << "the links";
    EXPECT_TRUE(listedFontFiles().contains(on)) << "what fontconfig lists";
    if (c.operation == Operation::importReplacement) {
        // The new version is in place (nothing is lost) under the name the link leads to.
        EXPECT_NE(readFile(on), contents);
    } else {
        EXPECT_EQ(readFile(on), contents) << "the file stays where it was";
    }
}

// The import's copy of a file goes to a data folder that a read-only data folder leaves
// writable, and a file-size limit would stop the copy itself: it is tested with the first.
INSTANTIATE_TEST_SUITE_P(
    Operations, UnsavedListFileOperations,
    ::testing::Values(Case{Operation::packUpdate, Blocker::fileSizeLimit},
                      Case{Operation::packUpdate, Blocker::readOnlyDataFolder},
                      Case{Operation::duplicateToTrash, Blocker::fileSizeLimit},
                      Case{Operation::duplicateToTrash, Blocker::readOnlyDataFolder},
                      Case{Operation::importReplacement, Blocker::readOnlyDataFolder}),
    caseName);

// With saves working, the new version replacing a font that is on stays on, is saved so, and
// is what a program started afterwards finds under the file's name.
TEST_F(UnsavedListFileOperations, AReplacedFontThatIsOnIsSeenInItsNewVersion)
{
    FontLibraryViewModel& model = makeModel();
    ASSERT_TRUE(waitForLibrary(model));
    import(model, fixtureFont(QStringLiteral("Alpha")));
    const QString on = importedPath(QStringLiteral("VantyrTestAlpha-Regular.ttf"));
    ASSERT_TRUE(model.activatedFonts().contains(FileURL::fromPath(on)));
    ASSERT_TRUE(freshFontconfigFamilies().contains(QStringLiteral("Vantyr Test Alpha")));

    const QString newVersion = env().path(QStringLiteral("New/VantyrTestAlpha-Regular.ttf"));
    ASSERT_TRUE(copyFont(fixturePath(QStringLiteral("activation/VantyrTestAlpha-NewVersion.ttf")),
                         newVersion));
    import(model, newVersion);
    settleBackgroundWork();

    EXPECT_FALSE(model.errorMessage()) << model.errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(model.activatedFonts().contains(FileURL::fromPath(on)));
    EXPECT_EQ(recordedActivationPaths(), QSet<QString>{on});
    EXPECT_EQ(linkedFontPaths(), QSet<QString>{on});
    QStringList families;
    for (const ListedFont& font : freshFontconfigList()) {
        if (font.resolvedFile == on) {
            families.append(font.family);
        }
    }
    EXPECT_EQ(families, QStringList{"Vantyr Test Alpha New"});
}

} // namespace
