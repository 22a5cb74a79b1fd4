/*
 * Answers the questions of the category chain for one face by handing each to the code that can
 * work it out. The symbolic trait and the OS/2 bytes come straight from the face, the forest's
 * verdict from CategoryForest, and the measurements of outlines and advances from GlyphGeometry.
 * Results are passed on unchanged, an empty optional included, so deciding what a missing answer
 * means is left to the caller. Nothing is kept between calls: asking twice runs the helper twice.
 */
#include "fonts/FaceCategoryEvidence.h"

#include "fonts/CategoryForest.h"
#include "fonts/GlyphGeometry.h"

namespace vantyr {

std::optional<quint32> FaceCategoryEvidence::symbolicTrait() const
{
    return m_face.traits().symbolic;
}

std::optional<QByteArray> FaceCategoryEvidence::os2Table() const
{
    // The table is handed over as raw bytes; no field of it is read or checked here.
    return m_face.table(fontTag("OS/2"));
}

std::optional<FontCategory> FaceCategoryEvidence::forestCategory() const
{
    return CategoryForest::category(m_face);
}

bool FaceCategoryEvidence::isMonospacedByAdvances() const
{
    return GlyphGeometry::isMonospacedByAdvances(m_face);
}

bool FaceCategoryEvidence::lowercaseMatchesUppercase() const
{
    return GlyphGeometry::lowercaseMatchesUppercase(m_face);
}

std::optional<std::pair<int, int>>
FaceCategoryEvidence::outlinePointCounts(const QString& letter) const
{
    return GlyphGeometry::outlinePointCounts(m_face, letter);
}

std::optional<std::pair<double, double>>
FaceCategoryEvidence::bandWidthRatios(const QString& letter) const
{
    return GlyphGeometry::bandWidthRatios(m_face, letter);
}

std::optional<double> FaceCategoryEvidence::xHeightAlignmentSpread() const
{
    return GlyphGeometry::xHeightAlignmentSpread(m_face);
}

std::optional<double> FaceCategoryEvidence::curveSegmentRatio() const
{
    return GlyphGeometry::curveSegmentRatio(m_face);
}

std::optional<std::pair<int, int>> FaceCategoryEvidence::contourNesting(const QString& letter) const
{
    return GlyphGeometry::contourNesting(m_face, letter);
}

int FaceCategoryEvidence::contourCount(const QString& letter) const
{
    return GlyphGeometry::contourCount(m_face, letter);
}

std::optional<double> FaceCategoryEvidence::stemWidthRatio() const
{
    return GlyphGeometry::stemWidthRatio(m_face);
}

std::optional<double> FaceCategoryEvidence::bowlContrast() const
{
    return GlyphGeometry::bowlContrast(m_face);
}

} // namespace vantyr
