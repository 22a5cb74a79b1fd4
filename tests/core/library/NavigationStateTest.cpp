#include "library/NavigationState.h"

#include <gtest/gtest.h>

using namespace vantyr;

namespace {

QStringList namesOf(const QList<FontFamily>& families)
{
    QStringList names;
    for (const FontFamily& family : families) {
        names.append(family.name);
    }
    return names;
}

} // namespace

TEST(NavigationState, TheGalleryShowsFamiliesWithCoversFirst)
{
    QList<FontFamily> cards;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        cards.append(FontFamily{QString::fromUtf8(name), {}});
    }
    NavigationState state;
    // Until the scan found covers, every card; a duplicate list alone changes nothing.
    state.galleryDuplicateFamilies = {"B"};
    EXPECT_EQ(namesOf(state.galleryFamilies(cards)), QStringList({"A", "B", "C", "D", "E"}));

    // A family with covers of its own stays even when listed as a repeat.
    state.galleryFamiliesWithImages = {"D", "B"};
    state.galleryDuplicateFamilies = {"B", "C"};
    EXPECT_EQ(namesOf(state.galleryFamilies(cards)), QStringList({"B", "D", "A", "E"}));
    EXPECT_TRUE(state.galleryFamilies({}).isEmpty());
}
