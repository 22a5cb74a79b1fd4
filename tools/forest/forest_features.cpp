// Prints one JSON line per face of the given font files: its names, the category the shipped
// catalogue gives its family (null when the catalogue does not know it) and its 43 forest
// features. tools/forest/train_forest.py reads the output.
//
//   vantyr-forest-features FILE... > features.jsonl
//   find /usr/share/fonts -name '*.[ot]tf' | vantyr-forest-features - > features.jsonl
//
// With --predict MODEL it reads such lines and prints the model's class and probability for
// each, as the program computes them, to check a trained file against the training script.

#include "basics/Json.h"
#include "fonts/CatalogCategoryTable.h"
#include "fonts/CategoryForest.h"
#include "fonts/ForestFeatures.h"
#include "text/FontEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

using namespace vantyr;

namespace {

Json optionalText(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

void measureFile(const QString& path)
{
    const int faces = FontFace::faceCount(path);
    for (int index = 0; index < faces; ++index) {
        const std::unique_ptr<FontFace> face = FontFace::open(path, index, 100.0);
        if (!face) {
            continue;
        }
        const std::optional<QString> family = face->familyName();
        const std::optional<FontCategory> category = CatalogCategoryTable::catalogCategory(family);
        Json line = Json::object();
        line["path"] = path;
        line["face"] = index;
        line["family"] = optionalText(family);
        line["style"] = optionalText(face->styleName());
        line["postScriptName"] = face->postScriptName();
        line["catalogCategory"] = category ? Json(rawValue(*category)) : Json(nullptr);
        Json features = Json::array();
        for (const double value : ForestFeatures::features(*face)) {
            features.push_back(value);
        }
        line["features"] = std::move(features);
        const QByteArray text = json::dumpCompact(line);
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        std::fputc('\n', stdout);
    }
}

int predict(const QString& modelPath)
{
    QFile file(modelPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("cannot read the model\n", stderr);
        return 1;
    }
    const std::optional<CategoryForest::Model> model = CategoryForest::loadModel(file.readAll());
    if (!model) {
        std::fputs("the model was rejected\n", stderr);
        return 1;
    }
    QTextStream in(stdin);
    QTextStream out(stdout);
    while (!in.atEnd()) {
        const std::optional<Json> row = json::parse(in.readLine().toUtf8());
        if (!row || !row->contains("features")) {
            continue;
        }
        FeatureVector x;
        for (const Json& value : (*row)["features"]) {
            x.push_back(value.get<double>());
        }
        const auto [category, p] = CategoryForest::predict(*model, x);
        const auto decided = CategoryForest::decide(*model, x);
        out << json::toQString((*row)["family"].is_string() ? (*row)["family"].get<std::string>()
                                                            : std::string())
            << '\t' << rawValue(category) << '\t' << QString::number(p, 'g', 17) << '\t'
            << (decided ? rawValue(*decided) : QStringLiteral("-")) << '\n';
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    if (files.size() == 2 && files[0] == QLatin1String("--predict")) {
        return predict(files[1]);
    }
    if (files == QStringList{QStringLiteral("-")}) {
        files.clear();
        QTextStream in(stdin);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty()) {
                files.append(line);
            }
        }
    }
    if (files.isEmpty()) {
        std::fputs("usage: vantyr-forest-features FILE... | -\n", stderr);
        return 2;
    }
    for (const QString& path : files) {
        measureFile(path);
    }
    return 0;
}
