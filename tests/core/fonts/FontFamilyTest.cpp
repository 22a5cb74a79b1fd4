/*
 * Checks what a family derives from its list of members: the face that stands for it, its variable
 * face, the kind of weight control it offers and when two families are equal. Members are built by
 * small helpers and the rules are laid out as tables of input and expected result. The order of
 * members matters throughout, since it settles ties and takes part in equality. The weight control
 * builds on the variable member where there is one and falls back to the static upright weights.
 */
#include "fonts/FontFamily.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vantyr;

namespace {

// The PostScript name also forms the file path, so different names give different files. Without
// axes the face is static.
Font member(const QString& ps, FontWeight weight, bool italic = false,
            std::optional<QList<VariationAxis>> axes = std::nullopt)
{
    Font font;
    font.fileURL = FileURL::fromPath(QStringLiteral("/Fonts/") + ps + QStringLiteral(".otf"));
    font.familyName = QStringLiteral("Family");
    font.postScriptName = ps;
    font.weight = weight;
    font.isItalic = italic;
    font.variationAxes = std::move(axes);
    return font;
}

// Takes the font by value and returns the changed copy, which lets it wrap member() inside a
// table.
Font withWidth(Font font, quint8 widthClass)
{
    font.widthClass = widthClass;
    return font;
}

// The tag fills the first two fields, and the last one repeats min, so an axis here is fully given
// by its tag and range.
VariationAxis axis(const char* tag, double min, double max)
{
    return VariationAxis{QString::fromLatin1(tag), QString::fromLatin1(tag), min, max, min};
}

FontFamily family(QList<Font> members)
{
    return FontFamily{QStringLiteral("Family"), std::move(members)};
}

using W = FontWeight;

} // namespace

TEST(FontFamily, RepresentativeFont)
{
    struct Case {
        QList<Font> members;
        QString expected;
    };
    // The order of choice is an upright regular, then an italic regular, then the middle member,
    // which is index 2 of four and index 1 of two or three. Width only decides within the chosen
    // group: widths 2, 3, 7, 6 and 6 lie 3, 2, 2, 1 and 1 away from 5, so the first 6 wins.
    const std::vector<Case> cases{
        {{member("Light", W::light), member("RegularItalic", W::regular, true),
          member("Regular", W::regular), member("Bold", W::bold)},
         "Regular"},
        {{member("Light", W::light), member("RegularItalic", W::regular, true),
          member("Bold", W::bold)},
         "RegularItalic"},
        {{member("Thin", W::thin), member("Light", W::light), member("Bold", W::bold),
          member("Black", W::black)},
         "Bold"},
        {{member("Thin", W::thin), member("Bold", W::bold)}, "Bold"},
        {{member("Only", W::black, true)}, "Only"},
        // Among the regulars the normal width (5) wins, wherever it stands; then the nearest
        // width, the first of equals; a face that gives no width counts as normal.
        {{withWidth(member("Condensed", W::regular), 3),
          withWidth(member("SemiCondensed", W::regular), 4),
          withWidth(member("Regular", W::regular), 5),
          withWidth(member("Expanded", W::regular), 7)},
         "Regular"},
        {{withWidth(member("ExtraCondensed", W::regular), 2),
          withWidth(member("Condensed", W::regular), 3),
          withWidth(member("Expanded", W::regular), 7),
          withWidth(member("SemiExpanded", W::regular), 6),
          withWidth(member("Wide", W::regular), 6)},
         "SemiExpanded"},
        {{withWidth(member("SemiCondensed", W::regular), 4),
          withWidth(member("SemiExpanded", W::regular), 6)},
         "SemiCondensed"},
        {{withWidth(member("Condensed", W::regular), 3), member("Unstated", W::regular)},
         "Unstated"},
        // The upright still goes before the italic, whatever their widths.
        {{withWidth(member("Italic", W::regular, true), 5),
          withWidth(member("Condensed", W::regular), 3)},
         "Condensed"},
        {{member("Bold", W::bold), withWidth(member("CondensedItalic", W::regular, true), 3),
          withWidth(member("Italic", W::regular, true), 5)},
         "Italic"},
        // Without a regular the middle member, as before.
        {{withWidth(member("CondensedBold", W::bold), 3), withWidth(member("Bold", W::bold), 5),
          withWidth(member("CondensedBlack", W::black), 3)},
         "Bold"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(family(c.members).representativeFont().postScriptName, c.expected);
    }

    // A family without members still returns a usable Font value: it carries the family name and a
    // path that holds no font data.
    const Font placeholder = FontFamily{QStringLiteral("Empty"), {}}.representativeFont();
    EXPECT_EQ(placeholder.familyName, "Empty");
    EXPECT_EQ(FileURL::path(placeholder.fileURL), "/dev/null");
}

TEST(FontFamily, VariableMemberPrefersUprightAndNeedsAUsableAxis)
{
    // An axis from 400 to 400 leaves nothing to adjust, so this face counts as static.
    const Font flatAxis =
        member("Flat", W::regular, false, QList<VariationAxis>{axis("wght", 400, 400)});
    const Font italicVariable =
        member("VarItalic", W::regular, true, QList<VariationAxis>{axis("wght", 100, 900)});
    const Font uprightVariable =
        member("Var", W::regular, false, QList<VariationAxis>{axis("wdth", 75, 100)});
    const Font staticRegular = member("Regular", W::regular);

    EXPECT_FALSE(family({staticRegular, flatAxis}).variableMember());
    // The upright face wins although the italic one comes first and has a weight axis; slant is
    // weighed before list order and before the kind of axis.
    EXPECT_EQ(
        family({italicVariable, staticRegular, uprightVariable}).variableMember()->postScriptName,
        "Var");
    EXPECT_EQ(family({staticRegular, italicVariable}).variableMember()->postScriptName,
              "VarItalic");
}

TEST(FontFamily, WeightControlTable)
{
    using WC = FontFamily::WeightControl;
    // Builds a variable face with regular weight, so that the axes alone decide the expected
    // control.
    auto variable = [](QList<VariationAxis> axes, bool italic = false) {
        return member("Var", W::regular, italic, std::move(axes));
    };
    struct Case {
        const char* name;
        QList<Font> members;
        WC expected;
    };
    // A signed 64-bit integer ends near 9.22e18, so neither 1e300 nor 1e20 fits, and converting
    // such a double to an integer is undefined in C++. The range from -1.7e308 to 1.7e308 is too
    // wide even for a double and becomes infinite.
    const double huge = 1e300;
    const double inf = std::numeric_limits<double>::infinity();
    // A weight axis has a fixed step of 50, even for a range of 100. Other axes use a twentieth of
    // the range, rounded, and at least 1: 50 gives 2.5 and so 3, 25 gives 1.25 and so 1, 136 gives
    // 6.8 and so 7, and 1 gives 0.05, raised to 1. Bounds lose their fraction, -15.5 becoming -15,
    // while the axis inside the control keeps it. A static family needs two distinct upright
    // weights; italics do not count.
    const std::vector<Case> cases{
        {"wght first, step 50",
         {variable({axis("wdth", 75, 100), axis("wght", 100, 900)})},
         WC::continuous(100, 900, 50, axis("wght", 100, 900))},
        {"narrow wght still 50",
         {variable({axis("wght", 300, 400)})},
         WC::continuous(300, 400, 50, axis("wght", 300, 400))},
        {"wdth 75..125 half away from zero",
         {variable({axis("wdth", 75, 125)})},
         WC::continuous(75, 125, 3, axis("wdth", 75, 125))},
        {"wdth 75..100",
         {variable({axis("wdth", 75, 100)})},
         WC::continuous(75, 100, 1, axis("wdth", 75, 100))},
        {"opsz 8..144",
         {variable({axis("opsz", 8, 144)})},
         WC::continuous(8, 144, 7, axis("opsz", 8, 144))},
        {"slnt -10..0",
         {variable({axis("slnt", -10, 0)})},
         WC::continuous(-10, 0, 1, axis("slnt", -10, 0))},
        {"ital raised to 1",
         {variable({axis("ital", 0, 1)})},
         WC::continuous(0, 1, 1, axis("ital", 0, 1))},
        {"fractions truncate toward zero",
         {variable({axis("wght", 99.9, 200.7)})},
         WC::continuous(99, 200, 50, axis("wght", 99.9, 200.7))},
        {"negative fraction",
         {variable({axis("slnt", -15.5, 0)})},
         WC::continuous(-15, 0, 1, axis("slnt", -15.5, 0))},
        {"italic variable beats static uprights",
         {member("Regular", W::regular), member("Bold", W::bold),
          variable({axis("wght", 100, 900)}, true)},
         WC::continuous(100, 900, 50, axis("wght", 100, 900))},
        {"static family",
         {member("R", W::regular), member("I", W::regular, true), member("B", W::bold),
          member("BI", W::bold, true)},
         WC::discrete({W::regular, W::bold})},
        {"weights sorted and distinct",
         {member("B", W::bold), member("T", W::thin), member("B2", W::bold),
          member("M", W::medium)},
         WC::discrete({W::thin, W::medium, W::bold})},
        {"regular and italic",
         {member("R", W::regular), member("I", W::regular, true)},
         WC::none()},
        {"two regulars", {member("R", W::regular), member("R2", W::regular)}, WC::none()},
        {"only italics", {member("I", W::regular, true), member("BI", W::bold, true)}, WC::none()},
        {"no members", {}, WC::none()},
        // Damaged cache values that no integer can hold give no control instead of garbage.
        {"infinite bound", {variable({axis("wght", 100, inf)})}, WC::none()},
        {"bound beyond 64 bits", {variable({axis("wght", -huge, 900)})}, WC::none()},
        {"step beyond 64 bits", {variable({axis("wdth", -1e20, 1e20)})}, WC::none()},
        {"step overflows to infinity", {variable({axis("wdth", -1.7e308, 1.7e308)})}, WC::none()},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since the EXPECT_TRUE below would print only that the
        // comparison was false.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(family(c.members).weightControl() == c.expected);
    }
}

TEST(FontFamily, ControlsCompareTheirPayloads)
{
    using WC = FontFamily::WeightControl;
    EXPECT_EQ(WC::none(), WC::none());
    EXPECT_NE(WC::discrete({W::regular, W::bold}), WC::discrete({W::regular, W::black}));
    // The numbers are equal and just the axis differs, which must be enough to tell the controls
    // apart; otherwise a switch from weight to width could pass unnoticed.
    EXPECT_NE(WC::continuous(1, 2, 1, axis("wght", 1, 2)),
              WC::continuous(1, 2, 1, axis("wdth", 1, 2)));
    EXPECT_NE(WC::continuous(1, 2, 1, axis("wght", 1, 2)), WC::none());
}

TEST(FontFamily, EqualityFollowsMemberIdentityAndOrder)
{
    const Font a = member("A", W::regular);
    const Font b = member("B", W::bold);
    // Differs from a in category alone. The families still compare equal, so equality of families
    // cannot be used to detect a changed category.
    Font aScript = a;
    aScript.category = FontCategory::script;
    EXPECT_EQ(family({a, b}), family({aScript, b}));
    // The same two members in another order make a different family, and so does another name with
    // the same members.
    EXPECT_NE(family({a, b}), family({b, a}));
    EXPECT_NE(family({a, b}), (FontFamily{QStringLiteral("Other"), {a, b}}));
    EXPECT_EQ(family({a}).id(), "Family");
}
