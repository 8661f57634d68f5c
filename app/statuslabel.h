#pragma once

#include <QLabel>
#include <QStringList>

// The status line's text. A text longer than the line wraps onto more lines,
// at word boundaries where it can, up to MaxLines: a failure is read whole,
// with its fix, without hovering. The window gives the line the height that
// takes (heightBeyondOneLine). A text longer still is cut short with "…"; the
// label's text stays whole (screen readers read it) and is then also its
// tooltip. However long a text, it never widens the window.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    static constexpr int MaxLines = 6;

    explicit StatusLabel(const QString &text, QWidget *parent = nullptr);

    void setStatus(const QString &text);
    // Whether the line shows less than the whole text.
    bool isCut() const;
    // The lines as they are painted; the last ends in "…" when cut.
    QStringList shownLines() const;
    // What the text's lines need beyond the height of one.
    int heightBeyondOneLine() const;

    QSize minimumSizeHint() const override;

signals:
    // The text now takes another number of lines.
    void linesChanged(int lines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The whole text broken into lines at the label's width.
    QStringList wrapped() const;
    void refit();

    int m_lines = 1;
};
