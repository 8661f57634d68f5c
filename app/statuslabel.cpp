/*
 * Breaks a status text into lines at the label's present width and paints them itself, without
 * QLabel's own painting. A new text or a resize leads to refit, which counts the lines anew, sets
 * the tooltip and emits linesChanged when the count differs. The lines painted, the tooltip and
 * the line count all start from wrapped, so they agree for a given text, font and width.
 */
#include "app/statuslabel.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {
// A line as painted: the space it was broken at may stand past the edge.
QString withoutTrailingSpace(QString line)
{
    while (!line.isEmpty() && line.back().isSpace())
        line.chop(1);
    return line;
}
} // namespace

StatusLabel::StatusLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setStatus(text);
}

void StatusLabel::setStatus(const QString &text)
{
    setText(text);
    refit();
}

QStringList StatusLabel::wrapped() const
{
    // A path has no spaces to break at; it is broken anywhere rather than
    // run past the edge.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text(), font());
    layout.setTextOption(option);
    const qreal width = qMax(1, contentsRect().width());
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text().mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    // shownLines and isCut take last(), which needs at least one line.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

QStringList StatusLabel::shownLines() const
{
    QStringList lines = wrapped();
    if (lines.size() > MaxLines) {
        // Eight lines of 40 characters give 5 * 40 = 200: the sixth line becomes all the text from
        // 200 on, which elidedText then shortens. The lengths are summed before trailing spaces
        // are removed, or the offset would fall short.
        const qsizetype shownLength = [&] {
            qsizetype length = 0;
            for (int i = 0; i < MaxLines - 1; ++i)
                length += lines[i].size();
            return length;
        }();
        lines.resize(MaxLines);
        lines.last() = text().mid(shownLength);
    }
    for (QString &line : lines)
        line = withoutTrailingSpace(line);
    QString &last = lines.last();
    last = fontMetrics().elidedText(last, Qt::ElideRight, contentsRect().width());
    return lines;
}

bool StatusLabel::isCut() const
{
    const QStringList lines = wrapped();
    // Within MaxLines the last line can still be too wide, as when a single character is wider
    // than the label.
    return lines.size() > MaxLines
           || fontMetrics().horizontalAdvance(withoutTrailingSpace(lines.last())) > contentsRect().width();
}

int StatusLabel::heightBeyondOneLine() const
{
    return (m_lines - 1) * fontMetrics().lineSpacing();
}

QSize StatusLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    const QStringList lines = shownLines();
    const int lineHeight = fontMetrics().lineSpacing();
    // One line sits where it always did; more are centred as a block.
    QRect line(area.left(), area.top() + (area.height() - lineHeight * int(lines.size())) / 2, area.width(),
               lineHeight);
    if (lines.size() == 1)
        line = area;
    const int align = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    for (const QString &text : lines) {
        style()->drawItemText(&painter, line, align, palette(), isEnabled(), text, foregroundRole());
        line.translate(0, lineHeight);
    }
}

void StatusLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refit();
}

void StatusLabel::refit()
{
    setToolTip(isCut() ? text() : QString());
    const int lines = int(qMin<qsizetype>(wrapped().size(), MaxLines));
    // m_lines is stored before the signal, so a slot asking heightBeyondOneLine gets the new
    // height. Giving the label that height may resize it and lead back here; an unchanged count
    // then emits nothing and the round ends.
    if (lines != m_lines) {
        m_lines = lines;
        emit linesChanged(lines);
    }
    update();
}
