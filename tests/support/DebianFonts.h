#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// The font files of Debian's fonts-* packages that tests read. Each package is one that
// scripts/setup installs for the tests (tests/debian-fonts.txt lists the files tests name, and
// scripts/test stops before the build when one is missing). Files are taken from what dpkg says
// the package installed, never from a walk of /usr/share/fonts: the benchmarks install more
// packages into the same folders, and a test must read the same files on every machine.
namespace vantyr::testing {

// The packages of tests/debian-fonts.txt.
QStringList debianFontPackages();

// The font files (.ttf, .otf, .ttc) the packages installed, sorted; every package of
// tests/debian-fonts.txt when `packages` is empty. A package that is not installed fails the
// running test, naming it.
QList<QUrl> debianFontFiles(const QStringList& packages = {});

// The font files of a few packages with families of several styles (DejaVu, Liberation, Carlito,
// Linux Libertine, Cantarell, FreeFont), sorted: a small real library.
QList<QUrl> debianFamilyFiles();

} // namespace vantyr::testing
