/*
 * Checks how a category forest is read from JSON, how it scores a feature vector and when it
 * withholds an answer. The tests with their own JSON go from text to a Model through loadModel(),
 * then to predict(), which yields a class and its probability, or to decide(), which returns that
 * class only if further conditions hold. Rejected inputs are small edits of one two-class text,
 * each paired with the exact log line it must cause or with silence. The last test leaves these
 * texts and asks the shared model() from several tasks at once.
 */
#include "fonts/CategoryForest.h"

#include "support/LogCapture.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <gtest/gtest.h>

using namespace vantyr;
using vantyr::testing::LogCapture;

namespace {

// Turns an empty decision into "none", so a withheld answer and a category can be compared with
// the same kind of expectation and read plainly in a failure.
std::string name(const std::optional<FontCategory>& category)
{
    return category ? rawValue(*category).toStdString() : std::string("none");
}

// The whole lines, as the log carries them.
const char* const kNotLoaded =
    "category_forest.json не загрузился — категории считает ручная цепочка";
// Expected when the class names or the init values do not number perClass, for instance three
// names or one init value against a perClass of 2.
const char* const kClassCounts =
    "category_forest.json: classes/init не сходятся с perClass — ручная цепочка";
// Expected when a splitting node has a child index outside its node arrays: in a tree of three
// nodes, -1 and 3 both fall outside 0..2.
const char* const kOutOfTree = "category_forest.json: ссылка на узел вне дерева — ручная цепочка";
// Covers a tree whose five arrays are all empty as well as one whose arrays differ in length.
const char* const kLengths =
    "category_forest.json: у дерева разной длины массивы узлов — ручная цепочка";
// A walk caught in such a loop would never reach a leaf, so the model has to be refused at load
// time.
const char* const kCycle = "category_forest.json: узлы дерева замкнуты в цикл — ручная цепочка";

// Two classes; tree 0 (Serif) splits on feature 2 at 1.5, tree 1 (Sans Serif) is one leaf.
const char* const kTwoClassModel = R"({
    "classes": ["Serif", "Sans Serif"],
    "lr": 0.5,
    "init": [0.25, 0],
    "perClass": 2,
    "confThreshold": 0.6,
    "trees": [
        {"f": [2, -1, -1], "t": [1.5, 0, 0], "l": [1, 0, 0], "r": [2, 0, 0], "v": [0, 2, -2]},
        {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [1]}
    ]
})";

// A failed load is recorded without stopping the test, which then goes on with a default Model;
// the JSON text is printed to show which input failed.
CategoryForest::Model load(const char* text)
{
    auto model = CategoryForest::loadModel(QByteArray(text));
    EXPECT_TRUE(model.has_value()) << text;
    return model.value_or(CategoryForest::Model{});
}

// Probability of the class with score a against a single rival with score b. Pass the expected
// winner first: softmaxFirst(1.25, 0.5) is about 0.679, while swapping the arguments gives about
// 0.321.
double softmaxFirst(double a, double b)
{
    return std::exp(a) / (std::exp(a) + std::exp(b));
}

// Builds 43 equal values, so the valid indices are 0 to 42; the tests then set just the features
// they need.
FeatureVector vector43(double value = 0.0)
{
    return FeatureVector(43, value);
}

} // namespace

TEST(CategoryForest, PredictionAddsLeafValuesTimesRateAndTakesTheSoftmax)
{
    const CategoryForest::Model model = load(kTwoClassModel);
    // The highest feature tested by a splitting node. The -1 that marks a leaf does not raise it,
    // so a forest made of leaves alone reports -1.
    EXPECT_EQ(model.maxFeatureIndex, 2);

    FeatureVector x = vector43();
    x[2] = 1.0; // left: Serif gets 0.25 + 2 * 0.5, Sans Serif 0 + 1 * 0.5
    auto [category, p] = CategoryForest::predict(model, x);
    EXPECT_EQ(name(category), "Serif");
    EXPECT_DOUBLE_EQ(p, softmaxFirst(1.25, 0.5));

    x[2] = 1.5; // equal to the threshold: still left
    EXPECT_DOUBLE_EQ(CategoryForest::predict(model, x).second, softmaxFirst(1.25, 0.5));

    x[2] = 2.0; // right: Serif 0.25 - 1
    std::tie(category, p) = CategoryForest::predict(model, x);
    EXPECT_EQ(name(category), "Sans Serif");
    EXPECT_DOUBLE_EQ(p, softmaxFirst(0.5, -0.75));

    // A comparison with NaN is false, so "less than or equal to the threshold" fails and the walk
    // takes the right branch, as it does for 2.0.
    x[2] = std::nan(""); // NaN goes right
    EXPECT_EQ(name(CategoryForest::predict(model, x).first), "Sans Serif");
}

TEST(CategoryForest, TreesAddToTheirClassRoundRobin)
{
    // Seven one-leaf trees over three classes add to classes 0, 1, 2, 0, 1, 2, 0.
    const CategoryForest::Model model = load(R"({
        "classes": ["Display", "Handwriting", "Monospace"], "lr": 1, "init": [0, 0, 0],
        "perClass": 3, "confThreshold": 0,
        "trees": [
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [1]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [2]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [4]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [8]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [16]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [-32]},
            {"f": [-1], "t": [0], "l": [0], "r": [0], "v": [0.5]}
        ]})");
    // With no splitting node, no feature is read and the length of the vector cannot matter to the
    // walk.
    EXPECT_EQ(model.maxFeatureIndex, -1);
    // Scores: Display 9.5, Handwriting 18, Monospace -28.
    const auto [category, p] = CategoryForest::predict(model, vector43());
    // The class name "Handwriting" in the file becomes the category whose stored text is "Script",
    // so model class names and category texts are not interchangeable.
    EXPECT_EQ(name(category), "Script");
    // The softmax is divided through by exp(18), the winner's own term, which leaves 1 for the
    // winner and tiny terms for the other two.
    const double sum = std::exp(9.5 - 18) + 1 + std::exp(-28 - 18);
    EXPECT_DOUBLE_EQ(p, 1 / sum);
}

TEST(CategoryForest, WithoutTreesTheLargestInitWinsAndTiesGoToTheLowerIndex)
{
    auto model = load(R"({"classes": ["Serif", "Display"], "lr": 0.1, "init": [1, 1],
        "perClass": 2, "confThreshold": 0.5, "trees": []})");
    auto [category, p] = CategoryForest::predict(model, vector43());
    EXPECT_EQ(name(category), "Serif");
    EXPECT_DOUBLE_EQ(p, 0.5);
    // The probability equals the threshold, which is enough.
    EXPECT_EQ(name(CategoryForest::decide(model, vector43())), "Serif");

    // Changes the loaded model directly. With no trees the scores are the init values themselves,
    // so class 1 now leads by 2 to 1 and the lower index no longer decides.
    model.init = {1, 2};
    std::tie(category, p) = CategoryForest::predict(model, vector43());
    EXPECT_EQ(name(category), "Display");
    EXPECT_DOUBLE_EQ(p, softmaxFirst(2, 1));
}

TEST(CategoryForest, DecisionNeedsConfidenceAFullVectorAndSomeLetters)
{
    CategoryForest::Model model = load(kTwoClassModel);
    FeatureVector x = vector43();
    x[2] = 1.0;
    EXPECT_EQ(name(CategoryForest::decide(model, x)), "Serif"); // p = 0.679

    // The probability stays at about 0.679; raising the threshold from 0.6 to 0.7 is enough to
    // turn the same answer into none. The old value is put back so that the next checks fail for
    // their own reason.
    model.confThreshold = 0.7;
    EXPECT_EQ(name(CategoryForest::decide(model, x)), "none");
    model.confThreshold = 0.6;

    // The vector is too short for a feature the trees test.
    EXPECT_EQ(name(CategoryForest::decide(model, FeatureVector{0, 0})), "none");
    // Feature 43 would need a vector of at least 44 values, so a length equal to the highest index
    // is still one too short.
    model.maxFeatureIndex = 43;
    EXPECT_EQ(name(CategoryForest::decide(model, x)), "none");
    model.maxFeatureIndex = 2;

    // No "I", no "o", no "a": the trees are not asked.
    x[0] = -1;
    x[19] = -1;
    x[13] = -999;
    EXPECT_EQ(name(CategoryForest::decide(model, x)), "none");
    x[13] = 50;
    EXPECT_EQ(name(CategoryForest::decide(model, x)), "Serif");
}

TEST(CategoryForest, RejectedFilesAndTheirLogLines)
{
    // Every edited case starts from this text, which loads without error, so the edit is the cause
    // of the rejection.
    const QByteArray good = kTwoClassModel;
    // Edits a copy and first checks that the fragment is there; otherwise a changed model text
    // would leave the case unedited. The result is a QByteArray, so a case can chain a second
    // replace(), but that one has no such check.
    const auto with = [&](const char* from, const char* to) {
        QByteArray text = good;
        EXPECT_TRUE(text.contains(from)) << from;
        return text.replace(from, to);
    };
    // Rejection comes in two kinds. Malformed JSON and wrong types at the top level log the
    // general line, while an unknown class, a missing tree key or a fractional child index is
    // refused silently. Structural faults have their own lines, and a file with several faults
    // logs just one: child 7 in the first tree is reported even though the second tree has arrays
    // of unequal length.
    const struct {
        const char* what;
        QByteArray text;
        const char* message; // nullptr: rejected without a line
    } cases[] = {
        {"not JSON", "{\"classes\": [", kNotLoaded},
        {"top level not an object", "[]", kNotLoaded},
        {"lr missing", with("\"lr\": 0.5,", ""), kNotLoaded},
        {"lr as text", with("\"lr\": 0.5", "\"lr\": \"0.5\""), kNotLoaded},
        {"perClass fractional", with("\"perClass\": 2", "\"perClass\": 2.5"), kNotLoaded},
        {"class name as number", with("\"Serif\", \"Sans Serif\"", "\"Serif\", 3"), kNotLoaded},
        {"trees not an array", with("\"trees\": [", "\"trees\": {\"x\": ["), kNotLoaded},
        {"a tree that is not an object",
         with("{\"f\": [-1], \"t\": [0], \"l\": [0], \"r\": [0], \"v\": [1]}", "[-1]"), kNotLoaded},
        // The whole top level is read before any class name is looked up.
        {"a tree that is not an object beside an unknown class",
         with("{\"f\": [-1], \"t\": [0], \"l\": [0], \"r\": [0], \"v\": [1]}", "7")
             .replace("\"Sans Serif\"", "\"Slab Serif\""),
         kNotLoaded},
        {"class outside the table", with("\"Serif\", \"Sans Serif\"", "\"Serif\", \"Slab Serif\""),
         nullptr},
        {"tree key missing", with("\"v\": [1]", "\"w\": [1]"), nullptr},
        {"fractional child", with("\"l\": [1, 0, 0]", "\"l\": [1.5, 0, 0]"), nullptr},
        {"three classes for two",
         with("\"Serif\", \"Sans Serif\"", "\"Serif\", \"Sans Serif\", \"Display\""), kClassCounts},
        {"init too short", with("\"init\": [0.25, 0]", "\"init\": [0.25]"), kClassCounts},
        {"left child -1", with("\"l\": [1, 0, 0]", "\"l\": [-1, 0, 0]"), kOutOfTree},
        {"right child past the end", with("\"r\": [2, 0, 0]", "\"r\": [3, 0, 0]"), kOutOfTree},
        {"empty tree",
         with("{\"f\": [-1], \"t\": [0], \"l\": [0], \"r\": [0], \"v\": [1]}",
              "{\"f\": [], \"t\": [], \"l\": [], \"r\": [], \"v\": []}"),
         kLengths},
        {"short leaf values", with("\"v\": [0, 2, -2]", "\"v\": [0, 2]"), kLengths},
        {"bad child before bad lengths",
         with("\"l\": [1, 0, 0]", "\"l\": [7, 0, 0]").replace("\"v\": [1]", "\"v\": [1, 2]"),
         kOutOfTree},
        {"child pointing back at the root", with("\"l\": [1, 0, 0]", "\"l\": [0, 0, 0]"), kCycle},
        // Deeper down: node 2 sends its left branch back to node 1, one of its ancestors.
        {"loop below the root",
         with("{\"f\": [2, -1, -1], \"t\": [1.5, 0, 0], \"l\": [1, 0, 0], \"r\": [2, 0, 0], "
              "\"v\": [0, 2, -2]}",
              "{\"f\": [0, 1, 2, -1], \"t\": [0, 0, 0, 0], \"l\": [1, 2, 1, 0], "
              "\"r\": [3, 3, 3, 0], \"v\": [0, 0, 0, 1]}"),
         kCycle},
        {"node that is its own child",
         with("{\"f\": [2, -1, -1], \"t\": [1.5, 0, 0], \"l\": [1, 0, 0], \"r\": [2, 0, 0], "
              "\"v\": [0, 2, -2]}",
              "{\"f\": [0, 1, -1], \"t\": [0, 0, 0], \"l\": [1, 1, 0], \"r\": [2, 2, 0], "
              "\"v\": [0, 0, 1]}"),
         kCycle},
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps the count of one line tied to the load that follows.
        LogCapture log;
        EXPECT_FALSE(CategoryForest::loadModel(c.text).has_value()) << c.what;
        const QList<LogCapture::Line> lines = log.lines();
        if (c.message == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << c.what;
        } else {
            // Has to stop the test on a mismatch, because the checks below read lines[0], which
            // does not exist in an empty list.
            ASSERT_EQ(lines.size(), 1) << c.what;
            EXPECT_EQ(lines[0].category, "vantyr.parser");
            EXPECT_EQ(lines[0].type, QtWarningMsg);
            EXPECT_EQ(lines[0].message, QString::fromUtf8(c.message)) << c.what;
        }
    }
}

// Nodes 1 and 2 are leaves here, with references such as -1, 99 and -4 that would be refused on a
// splitting node. The walk ends at a leaf before using them, so they must not make the file
// invalid. With one class the softmax is 1 whatever its score.
TEST(CategoryForest, LeavesMayCarryAnyChildReferences)
{
    const auto model = CategoryForest::loadModel(R"({"classes": ["Serif"], "lr": 1, "init": [0],
        "perClass": 1, "confThreshold": 0,
        "trees": [{"f": [0, -1, -1], "t": [0, 0, 0], "l": [2, -1, 99], "r": [1, 5, -4],
                   "v": [0, 1, 2]}]})");
    ASSERT_TRUE(model.has_value());
    EXPECT_DOUBLE_EQ(CategoryForest::predict(*model, vector43()).second, 1.0);
}

// Guards the loop check against being too strict: refusing any node reached twice would reject
// this tree, although each path ends at node 2.
TEST(CategoryForest, SharedNodesAreNotALoop)
{
    // Both children of the root lead to node 1; only a path back to an ancestor loops.
    const auto model = CategoryForest::loadModel(R"({"classes": ["Serif"], "lr": 1, "init": [0],
        "perClass": 1, "confThreshold": 0,
        "trees": [{"f": [0, 1, -1], "t": [0, 0, 0], "l": [1, 2, 0], "r": [1, 2, 0], "v": [0, 0, 1]}]})");
    EXPECT_TRUE(model.has_value());
}

TEST(ShippedForest, ConcurrentFirstUseLoadsOneModelQuietly)
{
    // Starts capturing before the tasks do, so that a warning logged while they load the model is
    // counted at the end.
    LogCapture log;
    QList<QFuture<const std::optional<CategoryForest::Model>*>> futures;
    for (int i = 0; i < 8; ++i) {
        // Returns the address, not the optional, because the test has to show that all callers
        // share one object; equal copies would not prove that.
        futures.append(QtConcurrent::run([] { return &CategoryForest::model(); }));
    }
    for (auto& future : futures) {
        // result() waits for its task, so once this loop is done every task has finished and the
        // log can be checked.
        EXPECT_EQ(future.result(), &CategoryForest::model());
        EXPECT_TRUE(future.result()->has_value());
    }
    EXPECT_TRUE(log.lines().isEmpty());
}
