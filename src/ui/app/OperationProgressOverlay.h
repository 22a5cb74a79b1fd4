#pragma once

#include "library/FontLibraryViewModel.h"

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace vantyr {

// Progress of a long library operation: title (already in the interface language), items done,
// items in all.
using OperationProgress = FontLibraryViewModel::OperationProgress;

// Covers its parent with a dimmed layer and a card with a spinner, the operation's title, an
// "n of m" line and a bar. It takes every click, so nothing behind it can be used meanwhile.
class OperationProgressOverlay : public QWidget {
    Q_OBJECT
public:
    explicit OperationProgressOverlay(QWidget* parent);

    void setProgress(const OperationProgress& progress);
    OperationProgress progress() const { return m_progress; }

    QString titleText() const;
    QString countText() const;
    // The bar's fill as a fraction: current against max(total, 1).
    double barFraction() const;
    QWidget* panel() const { return m_panel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    OperationProgress m_progress;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace vantyr
