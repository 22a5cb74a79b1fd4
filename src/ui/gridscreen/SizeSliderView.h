#pragma once

#include "library/FontLibraryViewModel.h"

#include <QPointer>
#include <QSlider>
#include <QWidget>
#include <functional>

namespace vantyr {

// The slider itself: continuous over the preview size's ends (PreviewSettings, in hundredths),
// drawn as a thin track with a round knob. Pressing anywhere on it moves the knob there. Every
// edit, however it is made (a drag, a click on the track, a turn of the wheel, a key), is reported
// as one start and one end, so the size is committed once per edit. Tab reaches it.
class PreviewSizeSlider : public QSlider {
    Q_OBJECT
public:
    static constexpr int scale = 100;

    explicit PreviewSizeSlider(QWidget* parent = nullptr);
    double position() const { return value() / double(scale); }
    bool isEditing() const { return m_editing; }
    // Moves the knob to `position` as one whole edit (a notch of the wheel, a screen reader).
    void setValueAsOneEdit(int position);

Q_SIGNALS:
    void editingChanged(bool editing);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setEditing(bool editing);
    int valueAt(double x) const;
    QRectF trackRect() const;

    bool m_editing = false;
};

// The preview size control of the toolbar and the family header: a small "A", the slider and a
// large "A". While the knob moves, each new whole-point size goes to the model's live size (the
// previews follow it) without touching the published size; the end of the edit commits the size
// once.
class SizeSliderView : public QWidget {
    Q_OBJECT
public:
    SizeSliderView(FontLibraryViewModel& model, std::function<void(bool)> onDragging,
                   QWidget* parent = nullptr);

    // The size the slider shows.
    double value() const { return m_value; }
    PreviewSizeSlider* slider() const { return m_slider; }

    // The slider's binding: a position x becomes the whole size x rounded half away from zero.
    void writePosition(double x);
    // An edit starts (true) or ends (false).
    void editingChanged(bool editing);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue(double value);

    QPointer<FontLibraryViewModel> m_model;
    std::function<void(bool)> m_onDragging;
    PreviewSizeSlider* m_slider = nullptr;
    double m_value = 28.0;
};

} // namespace vantyr
