/*
 * Tests the planning side of a font pack install: how font names are compared, which manifest
 * entries still need installing, and which folders of an earlier install have gone stale. Small
 * builders turn slugs, face names and paths into manifests and library fonts. The stale-folder
 * test runs its helpers as a chain: the candidate folders are matched with the library's fonts,
 * and the PostScript names found that way decide which candidates were merely renamed. The folders
 * exist on disk under the test environment, while the library fonts are plain records without
 * files behind them.
 */
#include "packs/FontPackPlan.h"
#include "basics/FileURL.h"
#include "packs/FontPackInstaller.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace vantyr;
using namespace vantyr::testing;

namespace {

// A missing face list stays unset, while an empty one becomes a set but empty list; the split test
// needs both forms.
FontPackEntry entry(const QString& slug, const std::optional<QStringList>& faces)
{
    FontPackEntry e;
    e.slug = slug;
    e.name = slug.toUpper();
    if (faces) {
        // The optional has to hold a list before the loop can append through it.
        e.faces = QList<FontPackFace>();
        for (const QString& face : *faces) {
            e.faces->append(FontPackFace{face, std::nullopt, std::nullopt});
        }
    }
    return e;
}

FontPackManifest manifest(const QList<FontPackEntry>& entries)
{
    FontPackManifest m;
    m.format = 1;
    m.name = QStringLiteral("Pack");
    m.fonts = entries;
    return m;
}

Font font(const QString& path, const QString& family, const QString& postScriptName)
{
    Font f;
    f.fileURL = FileURL::fromPath(path);
    f.familyName = family;
    f.postScriptName = postScriptName;
    return f;
}

QStringList slugs(const QList<FontPackEntry>& entries)
{
    QStringList list;
    for (const FontPackEntry& e : entries) {
        list.append(e.slug);
    }
    return list;
}

class FontPackPlanTest : public IsolatedTest {};

} // namespace

TEST_F(FontPackPlanTest, NameKeysIgnoreCaseBlanksHyphensAndUnderscores)
{
    // The last spelling holds a no-break space, a tab and a line separator, so blanks means
    // Unicode white space and not just the ASCII space.
    for (const QString& name :
         {QStringLiteral("Inter-Bold"), QStringLiteral("Inter_Bold"), QStringLiteral("inter bold"),
          QStringLiteral("INTERBOLD"), QStringLiteral("Inter\u00a0-\tBold\u2028")}) {
        EXPECT_EQ(fontNameKey(name), QStringLiteral("interbold")) << qPrintable(name);
    }
    // Digits stay in the key: "interbold" differs from "interbold2".
    EXPECT_NE(fontNameKey(QStringLiteral("Inter-Bold")),
              fontNameKey(QStringLiteral("Inter-Bold2")));
    EXPECT_EQ(fontNameKey(QStringLiteral("Шрифт-Жирный")), QStringLiteral("шрифтжирный"));
}

// An entry is "already in the library" only when it names faces and the library has every one.
TEST_F(FontPackPlanTest, SplitsEntriesIntoFreshAndExisting)
{
    const FontPackManifest m = manifest({
        entry(QStringLiteral("nofaces"), std::nullopt),
        entry(QStringLiteral("emptyfaces"), QStringList()),
        entry(QStringLiteral("inter"), QStringList{"Inter-Regular", "Inter-Bold"}),
        entry(QStringLiteral("half"), QStringList{"Inter-Regular", "Inter-Black"}),
    });
    // Names are matched by key, so "Inter Regular" and "inter_bold" cover both faces of inter,
    // while half still lacks Inter-Black. The name "nofaces" equals a slug and must not count as a
    // face.
    const FontPackPlan plan(m, {QStringLiteral("Inter Regular"), QStringLiteral("inter_bold"),
                                QStringLiteral("nofaces")});
    EXPECT_EQ(slugs(plan.fresh), (QStringList{"nofaces", "emptyfaces", "half"}));
    EXPECT_EQ(slugs(plan.existing), QStringList{"inter"});
    EXPECT_TRUE(plan.stale.isEmpty());

    // With an empty library, inter moves to fresh as well, which makes four.
    const FontPackPlan empty(m, {});
    EXPECT_EQ(empty.fresh.size(), 4);
    EXPECT_TRUE(empty.existing.isEmpty());
}

// Candidates are the safe folders of the earlier install that the new manifest no longer lists,
// in scalar order; folders whose fonts reappear under another slug are kept; display names are
// the families of the library's fonts in each folder.
TEST_F(FontPackPlanTest, FindsStaleFoldersOfTheEarlierInstall)
{
    const QString packs = env().path(QStringLiteral("Packs"));
    const QString install = packs + QStringLiteral("/Earlier");
    for (const char* folder :
         {"alpha", "beta", "Gamma", ".hidden", "two words", "-x", "old-slug"}) {
        ASSERT_TRUE(QDir().mkpath(install + QLatin1Char('/') + QLatin1String(folder)));
    }
    // The length limit lies between these two: a name of 120 characters is accepted, one of 121 is
    // not.
    ASSERT_TRUE(QDir().mkpath(install + QLatin1Char('/') + QString(120, QLatin1Char('l'))));
    ASSERT_TRUE(QDir().mkpath(install + QLatin1Char('/') + QString(121, QLatin1Char('m'))));
    ASSERT_TRUE(writeFile(install + QStringLiteral("/notes"), "a file"));
    // The marker's content ties this folder to the pack id "pid" that is passed to
    // staleFolderCandidates below.
    ASSERT_TRUE(writeFile(install + QStringLiteral("/.vantyrpack"), "pid"));
    const QUrl packsURL = FileURL::fromFolderPath(packs);

    const FontPackManifest next =
        manifest({entry(QStringLiteral("alpha"), std::nullopt),
                  entry(QStringLiteral("new-slug"), QStringList{"FooRegular"})});
    const QStringList candidates = staleFolderCandidates(QStringLiteral("pid"), next, packsURL);
    // Scalar order puts "-" before capitals and capitals before small letters. Missing are alpha,
    // which the new manifest lists, and the names with a leading dot, a blank or 121 characters.
    EXPECT_EQ(candidates,
              (QStringList{"-x", "Gamma", "beta", QString(120, QLatin1Char('l')), "old-slug"}));
    EXPECT_TRUE(staleFolderCandidates(std::nullopt, next, packsURL).isEmpty());
    EXPECT_TRUE(staleFolderCandidates(QString(), next, packsURL).isEmpty());
    EXPECT_TRUE(staleFolderCandidates(QStringLiteral("other"), next, packsURL).isEmpty());

    // A font in a subfolder such as beta/sub counts for beta. EarlierTwo begins with the same text
    // as the install folder but is a different folder, so its font must not match.
    const QList<Font> library = {
        font(install + "/beta/B1.ttf", "Beta", "Beta-Regular"),
        font(install + "/beta/sub/a1.ttf", "alpha", "alpha-Regular"),
        font(install + "/old-slug/Foo.ttf", "Foo", "Foo-Regular"),
        font(install + "/Gamma.ttf", "Gamma", "Gamma-Regular"), // not inside a folder
        font(packs + "/EarlierTwo/beta/X.ttf", "Elsewhere", "X-Regular"),
    };
    const QList<Font> duplicates = {font(install + "/beta/B2.ttf", "Beta", "Beta-Bold")};
    const FontsByPackFolder byFolder =
        libraryFontsByPackFolder(candidates, FileURL::fromFolderPath(install), library, duplicates);
    // Only beta and old-slug hold fonts; beta has B1 and a1 from the library and B2 from the
    // duplicates, three in total.
    EXPECT_EQ(byFolder.keys().size(), 2);
    EXPECT_EQ(byFolder.value(QStringLiteral("beta")).size(), 3);
    EXPECT_TRUE(libraryFontsByPackFolder(candidates, std::nullopt, library, duplicates).isEmpty());

    QHash<QString, QStringList> names;
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it) {
        for (const Font& f : it.value()) {
            names[it.key()].append(f.postScriptName);
        }
    }
    // Foo-Regular in old-slug and FooRegular under new-slug share the key "fooregular", so
    // old-slug counts as renamed and is dropped.
    const QStringList stale = dropRenamedStaleFolders(candidates, names, next);
    EXPECT_EQ(stale, (QStringList{"-x", "Gamma", "beta", QString(120, QLatin1Char('l'))}));
    // The family Beta occurs twice in the folder but once in the name.
    EXPECT_EQ(staleDisplayName(QStringLiteral("beta"), byFolder), QStringLiteral("Beta, alpha"));
    // A folder without library fonts is shown by its own name.
    EXPECT_EQ(staleDisplayName(QStringLiteral("-x"), byFolder), QStringLiteral("-x"));
}
