#pragma once

#include <QByteArray>
#include <QString>

// Font files built to cost as much as possible to read, made from a small real font. Tests and
// benchmarks generate them on the spot instead of keeping megabytes of fixtures.
namespace vantyr::testing::HostileFonts {

// `baseFont` (a single TrueType font) with an 'fvar' table declaring `axisCount` axes (up to
// 16,382, the most the table can hold), each from 0 to 1000 with default 0. Its 'gvar' is left
// out, so no axis moves an outline and each is tried in full.
QByteArray withManyAxes(const QByteArray& baseFont, int axisCount);

// A collection whose header claims `claimedFaces` faces of which the first `realFaces` are
// `baseFont` (all sharing one set of tables) and the rest lie past the end of the file. The file
// is padded to pass FreeType's check of the claimed count against the file size.
QByteArray collection(const QByteArray& baseFont, int realFaces, int claimedFaces);

// Writes bytes to a file; false on failure.
bool save(const QString& path, const QByteArray& bytes);

} // namespace vantyr::testing::HostileFonts
