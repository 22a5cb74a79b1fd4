#pragma once

#include "fonts/Font.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace vantyr {

// The table from which auto-activation answers a request for a font by name: four kinds of font
// name, each mapped to the library files that can serve it, best copy first (a static font
// before a variable one, then the copy the duplicate clean-up would keep). Built in one pass on a
// background task and then never changed, so any number of threads may read copies of it; the
// maps are implicitly shared, so a copy costs four reference counts.
//
// Keys are normalised: white space trimmed at both ends, lower-cased without locale, and held in
// composed form so that a decomposed accent finds its precomposed twin. Inner spaces, accents and
// widths are kept.
struct AutoActivationIndex {
    // One font file that can serve a name.
    struct Entry {
        // As the library records it (not standardized).
        QUrl url;
        // Family, a space and style, as recorded: what the log and the event list show.
        QString name;
        QString family;

        bool operator==(const Entry& other) const;
    };

    // A request as the asking program states it; every field may be absent, none is empty.
    struct Request {
        std::optional<QString> name;
        std::optional<QString> family;
        std::optional<QString> face;

        bool operator==(const Request&) const = default;

        // The name when there is one, else family and face joined by a space (either may be
        // missing), else the empty text. For the log and the event list.
        QString displayName() const;
        // The value of `key` when it is a text of at least one character.
        static std::optional<QString> attributeString(const QVariantMap& attributes,
                                                      const QString& key);
        // Reads the three names from a request's attributes ("name", "family", "face").
        static Request fromAttributes(const QVariantMap& attributes);
    };

    // Normalised PostScript name -> entries.
    QHash<QString, QList<Entry>> byPostScript;
    // Normalised "family style" -> entries.
    QHash<QString, QList<Entry>> byFullName;
    // familyFaceKey(family, style) -> entries.
    QHash<QString, QList<Entry>> byFamilyFace;
    // Normalised family -> one entry list per face (a face is one normalised PostScript name),
    // faces in ascending order of that name.
    QHash<QString, QList<QList<Entry>>> byFamily;

    // `markedPaths`: paths of files that carry user data (favourites, activations, tags), as the
    // library records them. `managedFolders`: folders whose copies yield to the user's own.
    // Reads no file: copies whose files are gone are kept, and passed over when answering.
    static AutoActivationIndex build(const QList<Font>& fonts, const QSet<QString>& markedPaths,
                                     const QList<QUrl>& managedFolders);
    // The index of no fonts, made once per process: what answers while auto-activation is off.
    static const AutoActivationIndex& empty();

    static QString normalizedKey(const QString& text);
    // The normalised family, U+0000 and the normalised face; empty when the family is.
    static QString familyFaceKey(const QString& family, const QString& face);

    // The files that serve `request`: one for a name, or a family and face, one per face for a
    // whole family, each the best copy whose file exists now; empty when nothing matches.
    QList<Entry> resolve(const Request& request) const;
    // One entry per face of the family under `key` (first existing copy of each face), each
    // file once.
    QList<Entry> wholeFamilyEntries(const QString& key) const;
    // The first entry whose file exists.
    static std::optional<Entry> firstExistingEntry(const QList<Entry>* entries);

    bool operator==(const AutoActivationIndex&) const = default;
};

// An index made the first time something asks for it: the index of a library of tens of
// thousands of fonts takes megabytes (and more while it is built) that a session without font
// requests never uses. Until then it keeps only what it is made from. Copies share one index;
// any thread may ask, and one that asks while another builds waits for that build.
class LazyAutoActivationIndex {
public:
    // The index of no fonts.
    LazyAutoActivationIndex();
    explicit LazyAutoActivationIndex(std::function<AutoActivationIndex()> build);
    // One built already.
    explicit LazyAutoActivationIndex(AutoActivationIndex built);

    // Builds it on the calling thread the first time.
    const AutoActivationIndex& get() const;
    bool isBuilt() const;

private:
    struct State {
        QMutex lock;
        std::function<AutoActivationIndex()> build;
        AutoActivationIndex index;
        bool built = false;
    };
    std::shared_ptr<State> m_state;
};

} // namespace vantyr
