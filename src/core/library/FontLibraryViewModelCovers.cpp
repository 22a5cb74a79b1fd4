// The library model's side of cover images: the full-window viewer's state, the gallery's scan
// of which families have covers, and adding and removing cover files.
#include "basics/BackgroundTasks.h"
#include "basics/FileURL.h"
#include "basics/Logging.h"
#include "library/FontImagesCache.h"
#include "library/FontLibraryViewModel.h"
#include "system/FileOperations.h"
#include "system/Localization.h"
#include "system/Trash.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QUuid>
#include <vector>

namespace vantyr {

namespace {

// Hands `call` to the main thread; it runs only while the model still exists.
void onMainThread(QPointer<FontLibraryViewModel> model, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model, call = std::move(call)] {
            if (model) {
                call();
            }
        },
        Qt::QueuedConnection);
}

// The internal answer of the add worker when all five numbers are taken; never shown.
const QString kMaxCovers = QStringLiteral("max_covers");

QString addCoverWork(const QString& sourcePath, const QString& familyName,
                     const QList<QUrl>& searchFolders)
{
    const QString safe = CoverFiles::safeFamilyName(familyName);
    for (const QUrl& folder : searchFolders) {
        for (const QUrl& cover : CoverFiles::coverURLs(folder, familyName)) {
            if (FileURL::path(cover) == sourcePath) {
                // The image already is one of the family's covers.
                return QString();
            }
        }
    }
    QUrl target = searchFolders.first();
    for (const QUrl& folder : searchFolders) {
        if (!CoverFiles::coverURLs(folder, familyName).isEmpty()) {
            target = folder;
            break;
        }
    }
    const QString targetPath = FileURL::path(target);
    auto inTarget = [&](const QString& name) { return targetPath + QLatin1Char('/') + name; };
    int chosen = 0;
    for (int n = 1; n <= CoverFiles::maxCovers && chosen == 0; ++n) {
        bool taken = false;
        for (const QString& extension : CoverFiles::imageExtensions()) {
            taken =
                taken || fileops::exists(inTarget(CoverFiles::coverFileName(safe, n, extension)));
        }
        if (!taken) {
            chosen = n;
        }
    }
    if (chosen == 0) {
        return kMaxCovers;
    }
    const QString extension = QFileInfo(sourcePath).suffix().toLower();
    const QString destination = inTarget(CoverFiles::coverFileName(safe, chosen, extension));
    // Copied beside the target under a private name, then put in place with a move that refuses
    // an existing destination: a file that appeared meanwhile under the chosen name is never
    // overwritten, and no half-copied cover is ever seen under a cover's name.
    const QString temporary =
        inTarget(QStringLiteral(".vantyr-cover-%1.tmp")
                     .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    QString error;
    if (!fileops::copyFile(sourcePath, temporary, &error)) {
        QFile::remove(temporary);
        return error.isEmpty() ? QStringLiteral("copy failed") : error;
    }
    if (!fileops::moveItem(temporary, destination, &error)) {
        QFile::remove(temporary);
        return error.isEmpty() ? QStringLiteral("move failed") : error;
    }
    return QString();
}

struct RemoveResult {
    qint64 removed = 0;
    QString firstError;
};

RemoveResult removeCoversWork(const QString& familyName, const QList<QUrl>& folders)
{
    RemoveResult result;
    for (const QUrl& folder : folders) {
        for (const QUrl& cover : CoverFiles::coverURLs(folder, familyName)) {
            const QString path = FileURL::path(cover);
            const QFileInfo info(path);
            // Only a regular file or a link goes to the Trash; a link goes itself, its target
            // stays where it is.
            if (!info.isSymLink() && !info.isFile()) {
                continue;
            }
            QString error;
            if (Trash::moveToTrash(path, nullptr, &error)) {
                ++result.removed;
            } else if (result.firstError.isEmpty()) {
                result.firstError = error;
            }
        }
    }
    return result;
}

} // namespace

void FontLibraryViewModel::setSimilarFontsState(const std::optional<Font>& to,
                                                const QList<Font>& fonts, bool loading)
{
    m_similarToFont = to;
    Q_EMIT similarToFontChanged();
    m_similarFonts = fonts;
    Q_EMIT similarFontsChanged();
    m_isLoadingSimilar = loading;
    Q_EMIT isLoadingSimilarChanged();
}

QList<QUrl> FontLibraryViewModel::distinctFontFolders(const QList<Font>& fonts)
{
    return CoverFiles::distinctFontFolders(fonts);
}

void FontLibraryViewModel::setCoverLightbox(const std::optional<CoverLightboxState>& state)
{
    m_coverLightbox = state;
    Q_EMIT coverLightboxChanged();
}

void FontLibraryViewModel::requestCoverLightboxDismiss()
{
    ++m_coverLightboxDismissRequest;
    Q_EMIT coverLightboxDismissRequestChanged();
}

CoverLookup FontLibraryViewModel::coverLookup(const Font& font) const
{
    for (const FontFamily& family : cachedFamilyCards()) {
        if (family.name == font.familyName) {
            return {family.representativeFont().fileURL, family.name,
                    distinctFontFolders(family.members)};
        }
    }
    return {font.fileURL, font.familyName, {}};
}

void FontLibraryViewModel::openCoverLightbox(const QList<QUrl>& urls, qint64 index)
{
    if (urls.isEmpty()) {
        return;
    }
    setCoverLightbox(CoverLightboxState{urls, std::clamp<qint64>(index, 0, urls.size() - 1)});
    ++m_coverLightboxOpenToken;
    Q_EMIT coverLightboxOpenTokenChanged();
}

void FontLibraryViewModel::rescanGalleryCovers(CoverScan scan)
{
    // The families' folders are worked out on the worker too, from the shared list, not family
    // by family on the main thread.
    const QList<FontFamily> families = cachedFamilyCards();
    if (families.isEmpty()) {
        return;
    }
    const qint64 generation = ++m_galleryScanGeneration;
    QPointer<FontLibraryViewModel> self(this);
    // It only looks at the fonts' folders, on the pool a quit does not wait for long: a folder on
    // a mount that stopped answering holds up no quit.
    tasks::run(tasks::Priority::drawing, [self, families, generation, scan] {
        QSet<QString> withImages;
        QSet<QString> duplicates;
        QSet<QString> seen;
        FontImagesCache& cache = FontImagesCache::shared();
        // The families' folders are listed first, then gone through in order (the first family
        // with a set of covers keeps it). An opening gallery waits for this scan before it looks
        // for any card's covers: it lists them on every core. The scan when the program becomes
        // active (as it starts) stays on this one worker, out of the way of the start.
        std::vector<QList<QUrl>> found(size_t(families.size()));
        auto list = [&](qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i) {
                const FontFamily& family = families.at(i);
                found[size_t(i)] =
                    cache.coverURLsNow({family.representativeFont().fileURL, family.name,
                                        CoverFiles::distinctFontFolders(family.members)});
            }
        };
        if (scan == CoverScan::awaited) {
            tasks::parallelFor(families.size(), 8, list, tasks::Priority::drawing);
        } else {
            list(0, families.size());
        }
        for (qsizetype i = 0; i < families.size(); ++i) {
            const FontFamily& family = families.at(i);
            const QList<QUrl>& covers = found[size_t(i)];
            if (covers.isEmpty()) {
                continue;
            }
            QStringList paths;
            for (const QUrl& url : covers) {
                paths.append(FileURL::path(url));
            }
            const QString signature = paths.join(QLatin1Char('|'));
            if (seen.contains(signature)) {
                duplicates.insert(family.name);
            } else {
                seen.insert(signature);
                withImages.insert(family.name);
            }
        }
        onMainThread(self, [self, generation, withImages, duplicates] {
            if (self->m_galleryScanGeneration != generation) {
                return;
            }
            if (withImages != self->galleryFamiliesWithImages()) {
                self->setGalleryFamiliesWithImages(withImages);
            }
            if (duplicates != self->galleryDuplicateFamilies) {
                self->galleryDuplicateFamilies = duplicates;
                // The gallery's order depends on both sets.
                Q_EMIT self->galleryFamiliesWithImagesChanged();
            }
        });
    });
}

void FontLibraryViewModel::coverFilesChanged()
{
    FontImagesCache::shared().invalidate();
    ++m_coversVersion;
    Q_EMIT coversVersionChanged();
    rescanGalleryCovers();
}

void FontLibraryViewModel::applicationBecameActiveForCovers()
{
    // Covers may have been added or removed in the file manager meanwhile.
    FontImagesCache::shared().invalidate();
    rescanGalleryCovers();
}

void FontLibraryViewModel::addCover(const QUrl& imageURL, const QString& familyName,
                                    const QList<Font>& fonts)
{
    auto fail = [this](const QString& message) {
        setErrorMessage(message);
        Q_EMIT coverOperationFinished();
    };
    if (!imageURL.isLocalFile()) {
        fail(L("Only local image files can be used as covers"));
        return;
    }
    const QString sourcePath = FileURL::path(imageURL);
    if (!CoverFiles::imageExtensions().contains(QFileInfo(sourcePath).suffix().toLower())) {
        fail(L("Covers can be JPG, PNG or WebP images"));
        return;
    }
    if (CoverFiles::safeFamilyName(familyName).isEmpty()) {
        fail(L("Failed to add cover"));
        return;
    }
    const QUrl destination =
        CoverFiles::folderOf(FontFamily{familyName, fonts}.representativeFont().fileURL);
    QList<QUrl> searchFolders = {destination};
    for (const QUrl& folder : distinctFontFolders(fonts)) {
        if (!searchFolders.contains(folder)) {
            searchFolders.append(folder);
        }
    }
    QPointer<FontLibraryViewModel> self(this);
    tasks::run(tasks::Priority::userInitiated, [self, sourcePath, familyName, searchFolders] {
        const QString answer = addCoverWork(sourcePath, familyName, searchFolders);
        onMainThread(self, [self, answer] {
            if (answer.isEmpty()) {
                self->coverFilesChanged();
            } else if (answer == kMaxCovers) {
                self->setErrorMessage(L("This font already has 5 covers"));
            } else {
                VLOG_ERROR(Logger::ui(), "Failed to add cover: %s", qUtf8Printable(answer));
                self->setErrorMessage(L("Failed to add cover") + QStringLiteral(": ") + answer);
            }
            Q_EMIT self->coverOperationFinished();
        });
    });
}

void FontLibraryViewModel::removeCovers(const QString& familyName, const QList<Font>& fonts)
{
    QList<QUrl> folders = distinctFontFolders(fonts);
    if (folders.isEmpty()) {
        folders = {
            CoverFiles::folderOf(FontFamily{familyName, fonts}.representativeFont().fileURL)};
    }
    QPointer<FontLibraryViewModel> self(this);
    tasks::run(tasks::Priority::userInitiated, [self, familyName, folders] {
        const RemoveResult result = removeCoversWork(familyName, folders);
        onMainThread(self, [self, result] {
            if (!result.firstError.isEmpty()) {
                self->setErrorMessage(L("Failed to remove cover") + QStringLiteral(": ") +
                                      result.firstError);
            }
            if (result.removed > 0) {
                self->coverFilesChanged();
            }
            Q_EMIT self->coverOperationFinished();
        });
    });
}

} // namespace vantyr
