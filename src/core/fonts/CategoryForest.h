#pragma once

#include "fonts/Font.h"
#include "text/FontEngine.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace vantyr {

// The 43 glyph measures the forest judges a face by; see ForestFeatures.h for their order.
using FeatureVector = std::vector<double>;

// A gradient-boosted decision forest shipped as the resource "category_forest.json". It can name
// five categories; when it is missing, malformed or unsure, it answers nothing and the category
// chain decides by its other tests.
class CategoryForest {
public:
    struct Model {
        QList<FontCategory> classes;
        double lr = 0.0;
        std::vector<double> init;
        qint64 perClass = 0;
        // Per tree, per node. A negative feature index marks a leaf.
        std::vector<std::vector<qint64>> f;
        std::vector<std::vector<double>> t;
        std::vector<std::vector<qint64>> l;
        std::vector<std::vector<qint64>> r;
        std::vector<std::vector<double>> v;
        double confThreshold = 0.0;
        // Largest feature index any internal node tests; -1 when no tree has one.
        qint64 maxFeatureIndex = -1;
    };

    // The class names a model file may use and the categories they stand for.
    static std::optional<FontCategory> classTable(const QString& name);

    // The shipped model, loaded once per process by whichever thread asks first. Absent when the
    // resource is missing or rejected; a rejected file is never retried.
    static const std::optional<Model>& model();

    // Reads and checks the shipped resource; logs why a file is rejected.
    static std::optional<Model> loadModel();
    // The same checks on given bytes.
    static std::optional<Model> loadModel(const QByteArray& bytes);

    // Runs every tree; requires x.size() > maxFeatureIndex. Gives the winning class and its
    // softmax probability.
    static std::pair<FontCategory, double> predict(const Model& model, const FeatureVector& x);

    // The forest's decision for a measured face: nothing when the vector is too short for the
    // model, when the face has none of the letters the forest needs, or when the model is less
    // sure than its threshold.
    static std::optional<FontCategory> decide(const Model& model, const FeatureVector& x);

    // The shipped model's answer for a face (at any size: it is measured at 100 pt). Without a
    // model nothing is measured.
    static std::optional<FontCategory> category(const FontFace& face);
};

} // namespace vantyr
