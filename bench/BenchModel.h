#pragma once
// What the benchmarks of the screens share: the machine's fonts as a library, a library model
// holding them with its filters applied, and a scroll position that runs back and forth.

#include "fonts/FontParser.h"
#include "library/FontLibraryViewModel.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QList>
#include <QUrl>
#include <algorithm>
#include <memory>

namespace vantyr::bench {

// Every font file of the machine (ttf, otf, ttc under /usr/share/fonts; VANTYR_SETUP_BENCH=1
// scripts/setup installs the large Debian font sets), parsed for real, in the order of the
// files' paths.
inline QList<Font> machineFonts()
{
    QList<QUrl> urls;
    QDirIterator it(QStringLiteral("/usr/share/fonts"),
                    {QStringLiteral("*.ttf"), QStringLiteral("*.otf"), QStringLiteral("*.ttc")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        urls.append(QUrl::fromLocalFile(it.next()));
    }
    std::sort(urls.begin(), urls.end());
    return FontParser::parseAll(urls);
}

// A library model that reads no system fonts, holding `fonts`, once its filters have run.
inline std::unique_ptr<FontLibraryViewModel> filteredModel(const QList<Font>& fonts)
{
    FontLibraryViewModel::Environment environment;
    environment.systemFontFolders = QStringList();
    auto model = std::make_unique<FontLibraryViewModel>(environment);
    model->setFonts(fonts);
    model->applyFilters();
    while (!model->isFilteringIdle()) {
        QCoreApplication::processEvents();
    }
    return model;
}

// A value that moves by `step` each frame and turns back when it would leave [low, high], as a
// user scrolling over a stretch and back, or zooming in and out.
template <class T> class BackAndForth {
public:
    BackAndForth(T start, T step, T low, T high)
        : m_value(start)
        , m_step(step)
        , m_low(low)
        , m_high(high)
    {}
    T next()
    {
        m_value += m_step;
        if (m_value > m_high || m_value < m_low) {
            m_step = -m_step;
            m_value += 2 * m_step;
        }
        return m_value;
    }

private:
    T m_value;
    T m_step;
    T m_low;
    T m_high;
};

} // namespace vantyr::bench
