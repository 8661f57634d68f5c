#pragma once

#include <QLabel>

// The status line's text. A text longer than the line is painted cut short
// with "…"; the label's text stays whole (screen readers read it) and is then
// also its tooltip. However long a text, it never widens the window.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(const QString &text, QWidget *parent = nullptr);

    void setStatus(const QString &text);
    // Whether the line shows less than the whole text.
    bool isCut() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateTip();
};
