/*
 * Binds the CategoryEvidence interface to a real font face, so that code written against the
 * interface needs no knowledge of FontFace. Each override is const and works on the one face given
 * at construction.
 */
#pragma once

#include "fonts/CategoryClassifier.h"
#include "text/FontEngine.h"

namespace vantyr {

// The category chain's questions answered from one face (the 12-pt face the parser made).
class FaceCategoryEvidence : public CategoryEvidence {
public:
    explicit FaceCategoryEvidence(const FontFace& face)
        : m_face(face)
    {}

    std::optional<quint32> symbolicTrait() const override;
    std::optional<QByteArray> os2Table() const override;
    std::optional<FontCategory> forestCategory() const override;
    bool isMonospacedByAdvances() const override;
    bool lowercaseMatchesUppercase() const override;
    std::optional<std::pair<int, int>> outlinePointCounts(const QString& letter) const override;
    std::optional<std::pair<double, double>> bandWidthRatios(const QString& letter) const override;
    std::optional<double> xHeightAlignmentSpread() const override;
    std::optional<double> curveSegmentRatio() const override;
    std::optional<std::pair<int, int>> contourNesting(const QString& letter) const override;
    int contourCount(const QString& letter) const override;
    std::optional<double> stemWidthRatio() const override;
    std::optional<double> bowlContrast() const override;

private:
    // Held by reference, not copied: the face must outlive this object. The constructor would also
    // accept a temporary, which would be gone before the first question is asked.
    const FontFace& m_face;
};

} // namespace vantyr
