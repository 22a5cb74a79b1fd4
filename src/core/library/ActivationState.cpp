/*
 * Keeps the activated fonts by file, together with the paths and fonts the start-up restore has
 * still to deal with. Turning a file on or off changes the font hash and drops the file's path
 * from the unrestored set in the same call. The two static functions touch no member: one reads
 * the preferences, the other pairs files with saved records.
 */
#include "library/ActivationState.h"

#include "basics/FileURL.h"
#include "system/Preferences.h"

namespace vantyr {

QList<Font> ActivationState::takeHeldRestores(const QString& folderPath)
{
    QList<Font> taken;
    // The predicate copies each match before it is removed, so one pass moves the fonts out and
    // keeps their held order.
    m_heldRestores.removeIf([&](const Font& font) {
        if (!FileURL::isInside(FileURL::path(font.fileURL), folderPath)) {
            return false;
        }
        taken.append(font);
        return true;
    });
    return taken;
}

bool ActivationState::isActivated(const Font& font) const
{
    const auto entry = m_fonts.constFind(font.fileURL);
    return entry != m_fonts.constEnd() && *entry == font;
}

void ActivationState::turnedOn(const Font& font)
{
    // The hash holds one font per file: turning on another font of the same file replaces the
    // first.
    m_fonts.insert(font.fileURL, font);
    m_unrestoredPaths.remove(FileURL::path(font.fileURL));
}

void ActivationState::turnedOff(const QUrl& file)
{
    m_fonts.remove(file);
    m_unrestoredPaths.remove(FileURL::path(file));
}

bool ActivationState::keepsSavedActivationsOff()
{
    const Preferences& preferences = Preferences::shared();
    // Both keys must be stored: a missing "reactivateOnLaunch" gives false here, so the saved
    // fonts come back.
    const bool deactivateOnQuit = preferences.contains(QStringLiteral("deactivateOnQuit")) &&
                                  preferences.boolValue(QStringLiteral("deactivateOnQuit"));
    return deactivateOnQuit && preferences.contains(QStringLiteral("reactivateOnLaunch")) &&
           !preferences.boolValue(QStringLiteral("reactivateOnLaunch"));
}

QList<Font> ActivationState::savedFonts(const QList<QUrl>& files,
                                        const QList<ActivatedFont>& records)
{
    QHash<QString, ActivatedFont> byPath;
    for (const ActivatedFont& record : records) {
        byPath.insert(record.path, record);
    }
    QList<Font> fonts;
    // The result follows the order of the files, and a record whose path is not among them is
    // dropped.
    for (const QUrl& url : files) {
        Font font;
        font.fileURL = url;
        if (const auto record = byPath.constFind(FileURL::path(url)); record != byPath.constEnd()) {
            font.postScriptName = record->postScriptName;
            font.familyName = record->familyName;
        }
        fonts.append(font);
    }
    return fonts;
}

} // namespace vantyr
