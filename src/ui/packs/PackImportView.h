#pragma once

#include "library/FontLibraryViewModel.h"
#include "packs/FontPackPlan.h"

#include <QDialog>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <optional>

class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace vantyr {

class ElidedLabel;
class IconNote;
class LinkButton;
class RoundedPanel;
class StyledButton;

// What the background read of a pack hands back: the error that stopped it, or the manifest,
// the file's size and what an earlier install of the same pack holds.
struct PackReadResult {
    std::optional<FontPackError> error;
    FontPackManifest manifest;
    qint64 packSize = 0;
    // Folders of the earlier install that the manifest no longer lists.
    QStringList staleCandidates;
    std::optional<QUrl> earlierInstall;
    // What the archive holds in the entries' folders.
    std::optional<PackSlugFiles> slugFiles;
};

// Reads a pack without unpacking it. Blocks; runs off the main thread.
PackReadResult readPackContents(const QUrl& packURL, const QUrl& packsFolder);

// A collapsible list of names in a bounded scroll area (the entries a pack adds or removes).
// Open, the scroll area is a Tab stop, which a screen reader hears by `accessibleName` and which
// shows the focus ring while the keyboard is in it; the arrows scroll it.
class PackNameList : public QWidget {
    Q_OBJECT
public:
    PackNameList(const QStringList& names, const QString& accessibleName,
                 QWidget* parent = nullptr);
    // min(132, 16 n + 4) pixels: rows beyond it scroll.
    static int heightBound(qsizetype count);
    bool isOpen() const { return m_open; }
    // Opens or closes it, eased over 0.15 s unless motion is reduced.
    void setOpen(bool open);
    QStringList names() const { return m_names; }
    // Where the keyboard stops in the list.
    QScrollArea* scrollArea() const { return m_scroll; }

Q_SIGNALS:
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyHeight(double height);

    QStringList m_names;
    QScrollArea* m_scroll;
    QWidget* m_ring;
    bool m_open = false;
    double m_height = 0;
};

// The sheet a window shows for a font pack: it reads the pack in the background, waits for the
// library's scan, plans the pack against the library and an earlier install, and shows what
// would be added, what the library has already and which folders of the earlier install would
// go, with the choice of each; on confirmation the window's library model installs the pack.
class PackImportView : public QDialog {
    Q_OBJECT
public:
    enum class State { loading, failure, plan };

    PackImportView(const QUrl& packURL, FontLibraryViewModel& viewModel, QWidget* parent = nullptr);
    ~PackImportView() override;

    // The sheet's width; its height follows the content.
    static constexpr int sheetWidth = 480;
    // How long the plan waits for the library's scan.
    static constexpr double scanTimeoutSeconds = 20;
    // From this many stale folders on, removal starts unticked and a warning shows.
    static constexpr qsizetype manyStaleFolders = 11;

    QUrl packURL() const { return m_packURL; }
    State state() const;
    const std::optional<FontPackPlan>& plan() const { return m_plan; }
    const std::optional<QString>& failure() const { return m_failure; }
    qint64 packSize() const { return m_packSize; }

    bool addFresh() const { return m_addFresh; }
    void setAddFresh(bool on);
    bool addExisting() const { return m_addExisting; }
    void setAddExisting(bool on);
    bool removeStale() const { return m_removeStale; }
    void setRemoveStale(bool on);
    void toggleFreshList();
    void toggleStaleList();

    // The entries chosen for adding: the fresh ones when ticked, then the existing ones.
    QList<FontPackEntry> selectedEntries() const;
    QStringList staleFoldersToRemove() const;
    QString confirmTitle() const;
    bool isConfirmEnabled() const;
    // Installs through the library model and closes the sheet (also when the model refuses).
    void confirm();

    // "Updated <date> · <size>", or the parts there are.
    QString packSubtitle() const;
    // A "yyyy-MM-dd" date in the interface language's long style, else the text unchanged.
    static QString displayDate(const QString& created, const QLocale& locale);

    // Applies a finished read as the loading does (for tests that plan without a real file).
    void applyReadResult(const PackReadResult& result);

Q_SIGNALS:
    // The sheet shows its plan or its failure.
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadPack();
    void buildPlan();
    void refresh();
    void fitHeight();

    QUrl m_packURL;
    QPointer<FontLibraryViewModel> m_viewModel;
    std::optional<FontPackPlan> m_plan;
    std::optional<QString> m_failure;
    qint64 m_packSize = 0;
    bool m_addFresh = true;
    bool m_addExisting = false;
    bool m_removeStale = true;
    bool m_started = false;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_failureView = nullptr;
    ElidedLabel* m_failureText = nullptr;
    QWidget* m_planView = nullptr;
    ElidedLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    RoundedPanel* m_card = nullptr;
    ElidedLabel* m_allPresent = nullptr;
    ElidedLabel* m_skipped = nullptr;
    QCheckBox* m_freshCheck = nullptr;
    LinkButton* m_freshToggle = nullptr;
    PackNameList* m_freshList = nullptr;
    QCheckBox* m_staleCheck = nullptr;
    LinkButton* m_staleToggle = nullptr;
    PackNameList* m_staleList = nullptr;
    ElidedLabel* m_staleWarning = nullptr;
    QCheckBox* m_existingCheck = nullptr;
    IconNote* m_sourceNote = nullptr;
    IconNote* m_trashNote = nullptr;
    StyledButton* m_cancel = nullptr;
    StyledButton* m_confirm = nullptr;
};

} // namespace vantyr
