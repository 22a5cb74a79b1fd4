#pragma once

#include "fonts/CategoryForest.h"
#include "fonts/GlyphGeometry.h"
#include "text/FontEngine.h"

#include <QString>
#include <array>
#include <optional>
#include <utility>

namespace vantyr {

// The 43 numbers the decision forest judges a face by, measured on a face at 100 pt. A model
// file refers to them by index, so their order, their definitions and the stand-ins for missing
// values are part of the model's contract: -1 for a count that cannot be taken, -999 for a
// ratio or length, 0 for the two features that have no stand-in (39 and 40).
class ForestFeatures {
public:
    static constexpr int count = 43;
    static constexpr double missingCount = -1.0;
    static constexpr double missingValue = -999.0;

    // Names in vector order, for the training tools.
    static const std::array<const char*, count>& names();

    static FeatureVector features(const FontFace& face);

    // Width of the letter near its foot over its width at mid-height.
    static std::optional<double> bottomBandWidthRatio(const FontFace& face, const QString& letter);
    // Contours of the letter's outline; -1 without glyph or outline.
    static double contourCount(const FontFace& face, const QString& letter);

    struct Topology {
        int contours = 0;
        int nested = 0;
        int isolated = 0;
        int contained = 0;
    };
    static std::optional<Topology> contourTopology(const FontFace& face, const QString& letter);
    // (largest - smallest) / largest advance of "ilmw."; 0 for a monospaced face.
    static std::optional<double> advanceSpread(const FontFace& face);
};

} // namespace vantyr
