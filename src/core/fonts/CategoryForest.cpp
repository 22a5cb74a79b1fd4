/*
 * Turns the model text stored in the program's resources into checked arrays, then walks its trees
 * to pick a category for one face. A call to category() fetches the shared model, measures a
 * resized copy of the face and hands the vector to decide(), which guards predict() and applies
 * the confidence threshold. predict() indexes the arrays without checks of its own, so loadModel()
 * has to prove beforehand whatever the walk relies on. The shared model is built once and only
 * read afterwards, which lets threads use it without a lock.
 */
#include "fonts/CategoryForest.h"

#include "basics/Json.h"
#include "basics/Logging.h"
#include "fonts/ForestFeatures.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace vantyr {

namespace {

const char* const kShippedModel = ":/category_forest.json";

// The log texts are fixed texts without arguments. Without the forest the category chain
// decides by its other tests ("ручная цепочка", the hand-written chain).
const char* const kNotLoaded =
    "category_forest.json не загрузился — категории считает ручная цепочка";
const char* const kClassCountMismatch =
    "category_forest.json: classes/init не сходятся с perClass — ручная цепочка";
const char* const kNodeOutOfTree =
    "category_forest.json: ссылка на узел вне дерева — ручная цепочка";
const char* const kNodeListLengths =
    "category_forest.json: у дерева разной длины массивы узлов — ручная цепочка";
// Beyond the four checks: a file whose walk from the root could loop for ever.
const char* const kNodeCycle = "category_forest.json: узлы дерева замкнуты в цикл — ручная цепочка";

// The text is passed as an argument to "%s", so a percent sign in it would not be read as a
// format.
void logRejected(const char* text)
{
    VLOG_ERROR(Logger::parser(), "%s", text);
}

// Integers are accepted too, so a model may write 1 for 1.0.
std::optional<double> readDouble(const Json& value)
{
    if (!value.is_number()) {
        return std::nullopt;
    }
    return value.get<double>();
}

// Integral values only; 3.0 reads as 3, 3.5 does not read.
std::optional<qint64> readInt(const Json& value)
{
    if (value.is_number_integer()) {
        // An unsigned value above the qint64 maximum, such as 9223372036854775808, would turn
        // negative when converted, and a negative feature index means a leaf.
        if (value.is_number_unsigned() &&
            value.get<quint64>() > quint64(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound 9.0e18 lies just under 2^63 (about 9.22e18), so the cast below stays in range;
        // casting a double too large for qint64 is undefined.
        if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9.0e18) {
            return std::nullopt;
        }
        return qint64(d);
    }
    return std::nullopt;
}

// Reads all or nothing: a missing key, a value that is not an array or one unreadable element
// fails the whole array. Skipping a bad element would shift the ones after it, and nodes refer to
// each other by position.
template <typename T, typename Read>
std::optional<std::vector<T>> readArray(const Json* value, Read read)
{
    if (value == nullptr || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<T> out;
    out.reserve(value->size());
    for (const Json& element : *value) {
        const std::optional<T> item = read(element);
        if (!item) {
            return std::nullopt;
        }
        out.push_back(*item);
    }
    return out;
}

// The pointer leads into `object`, so it is valid only while the parsed document lives.
const Json* member(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A walk from the root must always reach a leaf; a reference back to a node already on the path
// would make prediction loop forever.
bool treeHasCycle(const std::vector<qint64>& f, const std::vector<qint64>& l,
                  const std::vector<qint64>& r)
{
    // Needs a non-empty tree whose internal nodes have children in range, because the marks are
    // indexed unchecked; loadModel() calls it after those tests. The walk keeps its own stack, so
    // a very deep tree does not use up the call stack.
    enum Mark : unsigned char { unseen, onPath, done };
    std::vector<Mark> mark(f.size(), unseen);
    // Each stack entry is a node and how many of its children have been visited.
    std::vector<std::pair<qint64, int>> stack;
    stack.emplace_back(0, 0);
    mark[0] = onPath;
    while (!stack.empty()) {
        auto& [node, visited] = stack.back();
        if (f[size_t(node)] < 0 || visited == 2) {
            mark[size_t(node)] = done;
            stack.pop_back();
            continue;
        }
        const qint64 child = visited == 0 ? l[size_t(node)] : r[size_t(node)];
        // Raised before the push below: `node` and `visited` refer into the stack, and
        // emplace_back may move its storage.
        ++visited;
        // With f = {0, -1} and l[0] = 0, the root's left child is the root itself, still on the
        // path, so the tree is reported as cyclic.
        if (mark[size_t(child)] == onPath) {
            return true;
        }
        // A child marked done has already been followed down to its leaves. Two parents may share
        // it without forming a cycle, and it needs no second walk.
        if (mark[size_t(child)] == unseen) {
            mark[size_t(child)] = onPath;
            stack.emplace_back(child, 0);
        }
    }
    return false;
}

} // namespace

// Names match exactly, including case. One unknown name makes loadModel() reject the whole model,
// since a win for that class could not be expressed as a category.
std::optional<FontCategory> CategoryForest::classTable(const QString& name)
{
    if (name == QLatin1String("Sans Serif")) {
        return FontCategory::sansSerif;
    }
    if (name == QLatin1String("Serif")) {
        return FontCategory::serif;
    }
    if (name == QLatin1String("Display")) {
        return FontCategory::display;
    }
    if (name == QLatin1String("Handwriting")) {
        return FontCategory::script;
    }
    if (name == QLatin1String("Monospace")) {
        return FontCategory::monospace;
    }
    return std::nullopt;
}

const std::optional<CategoryForest::Model>& CategoryForest::model()
{
    static std::optional<Model> shared;
    static std::once_flag once;
    // Threads that arrive during the first load wait here until it has finished, so none sees a
    // half-filled model.
    std::call_once(once, [] { shared = loadModel(); });
    return shared;
}

std::optional<CategoryForest::Model> CategoryForest::loadModel()
{
    QFile file(QString::fromLatin1(kShippedModel));
    if (!file.open(QIODevice::ReadOnly)) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    return loadModel(file.readAll());
}

std::optional<CategoryForest::Model> CategoryForest::loadModel(const QByteArray& bytes)
{
    // Checks go from the types of the top-level keys to the node arrays of each tree and then to
    // the relations between them. The first failure ends the load, so a partly checked model is
    // not returned.
    const std::optional<Json> document = json::parse(bytes);
    if (!document || !document->is_object()) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    const Json& top = *document;

    const auto classNames = readArray<QString>(member(top, "classes"), [](const Json& v) {
        return v.is_string()
                   ? std::optional<QString>(json::toQString(v.get_ref<const std::string&>()))
                   : std::nullopt;
    });
    if (!classNames) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    const Json* lrValue = member(top, "lr");
    const std::optional<double> lr = lrValue ? readDouble(*lrValue) : std::nullopt;
    if (!lr) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    const auto init = readArray<double>(member(top, "init"), readDouble);
    if (!init) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    const Json* perClassValue = member(top, "perClass");
    const std::optional<qint64> perClass = perClassValue ? readInt(*perClassValue) : std::nullopt;
    if (!perClass) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    const Json* thresholdValue = member(top, "confThreshold");
    const std::optional<double> threshold =
        thresholdValue ? readDouble(*thresholdValue) : std::nullopt;
    if (!threshold) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }
    // "trees" is an array of objects: one element of another kind mistypes the whole key.
    const Json* trees = member(top, "trees");
    // An empty array passes; predict() then decides from `init` alone.
    if (trees == nullptr || !trees->is_array() ||
        !std::all_of(trees->begin(), trees->end(), [](const Json& t) { return t.is_object(); })) {
        logRejected(kNotLoaded);
        return std::nullopt;
    }

    Model model;
    model.lr = *lr;
    model.init = *init;
    model.perClass = *perClass;
    model.confThreshold = *threshold;
    // Order matters: position k in `classes` names the class whose score predict() keeps at
    // position k.
    for (const QString& name : *classNames) {
        const std::optional<FontCategory> category = classTable(name);
        if (!category) {
            return std::nullopt;
        }
        model.classes.append(*category);
    }

    for (const Json& tree : *trees) {
        auto f = readArray<qint64>(member(tree, "f"), readInt);
        if (!f) {
            return std::nullopt;
        }
        auto t = readArray<double>(member(tree, "t"), readDouble);
        if (!t) {
            return std::nullopt;
        }
        auto l = readArray<qint64>(member(tree, "l"), readInt);
        if (!l) {
            return std::nullopt;
        }
        auto r = readArray<qint64>(member(tree, "r"), readInt);
        if (!r) {
            return std::nullopt;
        }
        auto v = readArray<double>(member(tree, "v"), readDouble);
        if (!v) {
            return std::nullopt;
        }
        // The five lists grow together, so index i means the same tree in each of them.
        model.f.push_back(std::move(*f));
        model.t.push_back(std::move(*t));
        model.l.push_back(std::move(*l));
        model.r.push_back(std::move(*r));
        model.v.push_back(std::move(*v));
    }

    // predict() takes the tree number modulo perClass and reads scores[0], so perClass must be at
    // least 1. Equal lengths keep the winning score's position valid in `classes`.
    if (model.perClass < 1 || qint64(model.classes.size()) != model.perClass ||
        qint64(model.init.size()) != model.perClass) {
        logRejected(kClassCountMismatch);
        return std::nullopt;
    }

    for (size_t i = 0; i < model.f.size(); ++i) {
        const std::vector<qint64>& f = model.f[i];
        const size_t n = f.size();
        // Node 0 is the root of each tree, so an empty tree has nowhere to start. Equal lengths
        // let one node index serve all five arrays.
        if (n == 0 || model.t[i].size() != n || model.l[i].size() != n || model.r[i].size() != n ||
            model.v[i].size() != n) {
            logRejected(kNodeListLengths);
            return std::nullopt;
        }
        for (size_t j = 0; j < n; ++j) {
            // The child entries of a leaf are not followed, so they may hold any value.
            if (f[j] < 0) {
                continue;
            }
            const qint64 left = model.l[i][j];
            const qint64 right = model.r[i][j];
            if (left < 0 || left >= qint64(n) || right < 0 || right >= qint64(n)) {
                logRejected(kNodeOutOfTree);
                return std::nullopt;
            }
            // Collected over all trees so that decide() can compare the vector's length once
            // instead of testing at each node.
            model.maxFeatureIndex = std::max(model.maxFeatureIndex, f[j]);
        }
        if (treeHasCycle(f, model.l[i], model.r[i])) {
            logRejected(kNodeCycle);
            return std::nullopt;
        }
    }
    return model;
}

std::pair<FontCategory, double> CategoryForest::predict(const Model& model, const FeatureVector& x)
{
    // Each class starts from its own initial score, and the trees add to it.
    std::vector<double> scores = model.init;
    const size_t perClass = size_t(model.perClass);
    for (size_t i = 0; i < model.f.size(); ++i) {
        const std::vector<qint64>& f = model.f[i];
        size_t node = 0;
        // Ends because loadModel() has refused trees with cycles; a Model filled in by other means
        // must keep the same rule.
        while (f[node] >= 0) {
            const double value = x[size_t(f[node])];
            // A NaN on either side fails the comparison and goes right.
            node = size_t(value <= model.t[i][node] ? model.l[i][node] : model.r[i][node]);
        }
        // Trees take turns by class: with five classes, trees 2, 7 and 12 all add to class 2.
        // Reordering the trees in the file would therefore credit the wrong classes.
        scores[i % perClass] += model.v[i][node] * model.lr;
    }

    // Subtracting the highest score leaves the softmax unchanged but keeps every exponent at or
    // below zero, so exp() cannot overflow. Scores 1 and 3 become e^-2 = 0.135 and 1, which gives
    // the second class 1 / 1.135 = 0.88.
    double top = scores[0];
    for (const double s : scores) {
        top = std::max(top, s);
    }
    std::vector<double> e(scores.size());
    double sum = 0.0;
    for (size_t k = 0; k < scores.size(); ++k) {
        e[k] = std::exp(scores[k] - top);
        sum += e[k];
    }
    // The strict comparison lets the earlier class win a tie.
    size_t best = 0;
    for (size_t k = 1; k < scores.size(); ++k) {
        if (scores[k] > scores[best]) {
            best = k;
        }
    }
    return {model.classes[qsizetype(best)], e[best] / sum};
}

std::optional<FontCategory> CategoryForest::decide(const Model& model, const FeatureVector& x)
{
    // Indices count from zero: a vector of 43 values serves a largest index of 42 but not 43. A
    // model made of leaves alone has -1 here and passes.
    if (model.maxFeatureIndex >= qint64(x.size())) {
        return std::nullopt;
    }
    // No "I", no "o" and no "a": the trees would judge sentinels only.
    if (x.size() > 19 && x[0] == -1.0 && x[19] == -1.0 && x[13] == -999.0) {
        // All three measures must be missing; a single one that was taken is enough to let the
        // trees judge.
        return std::nullopt;
    }
    const auto [category, probability] = predict(model, x);
    // A probability equal to the threshold is accepted, while a NaN fails the comparison and gives
    // no answer.
    if (probability >= model.confThreshold) {
        return category;
    }
    return std::nullopt;
}

std::optional<FontCategory> CategoryForest::category(const FontFace& face)
{
    const std::optional<Model>& shared = model();
    if (!shared) {
        return std::nullopt;
    }
    // Measuring a copy at one fixed size makes the answer independent of the size the caller's
    // face has.
    const std::unique_ptr<FontFace> measured = face.copyWithSize(100.0);
    if (!measured) {
        return std::nullopt;
    }
    return decide(*shared, ForestFeatures::features(*measured));
}

} // namespace vantyr
