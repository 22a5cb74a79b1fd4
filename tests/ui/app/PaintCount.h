#pragma once

#include "ui/kit/Spinner.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>

// The paints of the widgets of one part of the window (the part itself and everything in it), and
// of every spinner wherever it lies.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* part)
        : m_part(part)
    {
        qApp->installEventFilter(this);
    }
    ~PaintCount() override { qApp->removeEventFilter(this); }

    int paints = 0;
    int spinnerPaints = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == m_part || m_part->isAncestorOf(widget)) {
                ++paints;
            }
            if (qobject_cast<vantyr::Spinner*>(widget)) {
                ++spinnerPaints;
            }
        }
        return false;
    }

private:
    QWidget* m_part;
};
