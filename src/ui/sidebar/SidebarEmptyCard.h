#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vantyr {

// The dashed card that stands in for an empty block of the sidebar (no sources, no tags): a
// symbol, a title, a line of text and one button.
class SidebarEmptyCard : public QWidget {
    Q_OBJECT
public:
    SidebarEmptyCard(const QString& symbol, bool quietSymbol, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& text, const QString& button);
    QPushButton* button() const { return m_button; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* textLabel() const { return m_text; }

Q_SIGNALS:
    void buttonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    QString m_symbol;
    bool m_quietSymbol = false;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace vantyr
