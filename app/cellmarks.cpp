#include "app/cellmarks.h"

#include "app/tunemodel.h"
#include "core/codes.h"
#include "core/marks.h"

#include <algorithm>
#include <utility>
#include <cmath>

namespace {
double luminance(const QColor &colour)
{
    const auto linear = [](float channel) {
        return channel <= 0.03928f ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// A colour with alpha as it shows over an opaque background.
QColor over(const QColor &colour, const QColor &background)
{
    const float a = colour.alphaF();
    return QColor::fromRgbF(colour.redF() * a + background.redF() * (1 - a),
                            colour.greenF() * a + background.greenF() * (1 - a),
                            colour.blueF() * a + background.blueF() * (1 - a));
}
} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor ReadableOn(const QColor &wanted, const QColor &background, double ratio)
{
    if (ContrastRatio(wanted, background) >= ratio)
        return wanted;
    // Towards whichever of white and black stands out more from the background.
    const bool lighter = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background);
    const QColor hsl = wanted.toHsl();
    QColor best = wanted;
    for (int step = 1; step <= 100; ++step) {
        const float lightness = std::clamp(hsl.lightnessF() + (lighter ? step : -step) / 100.0f, 0.0f, 1.0f);
        best = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
        if (ContrastRatio(best, background) >= ratio || lightness == 0.0f || lightness == 1.0f)
            break;
    }
    return best;
}

TuneMarks::TuneMarks(QObject *parent) : QIdentityProxyModel(parent)
{
    setPalette(QPalette());
}

void TuneMarks::setPalette(const QPalette &palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor button = palette.color(QPalette::Button);
    const QColor faded = palette.color(QPalette::PlaceholderText);
    const QColor refused = ReadableOn(RefusedTextColor, base, RefusedContrast);
    const QColor notSent = ReadableOn(over(faded, base), base, NotSentContrast);
    const QColor notSentHeader = ReadableOn(over(faded, button), button, NotSentContrast);
    // The playing row: a light wash of the selection's colour, so its text reads as before.
    QColor wash = palette.color(QPalette::Highlight);
    wash.setAlphaF(0.25f);
    m_playing = QBrush(over(wash, base));
    if (refused == m_refused.color() && notSent == m_notSent.color() && notSentHeader == m_notSentHeader.color())
        return;
    m_refused = QBrush(refused);
    m_notSent = QBrush(notSent);
    m_notSentHeader = QBrush(notSentHeader);
    // The views repaint, and the grid gives its edit box the new mark.
    if (const int rows = rowCount(); rows > 0) {
        emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1), {Qt::ForegroundRole});
        if (rows > FrameRows)
            emit headerDataChanged(Qt::Vertical, FrameRows, rows - 1);
    }
}

void TuneMarks::setPlayingRow(int row)
{
    if (row == m_playingRow)
        return;
    const int rows = rowCount();
    const int before = std::exchange(m_playingRow, row);
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < rows)
            emit dataChanged(index(changed, 0), index(changed, columnCount() - 1), {Qt::BackgroundRole});
    }
}

QVariant TuneMarks::data(const QModelIndex &index, int role) const
{
    if (role == Qt::BackgroundRole && index.isValid() && index.row() == m_playingRow)
        return m_playing;
    // Most roles the views ask for carry no mark: answer them before any text is read.
    const bool markRole = role == Qt::ForegroundRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole;
    if (!markRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);

    // One cell's text and one lookup in the short code tables: the cost
    // does not grow with the table, so marks cost the same on any length of tune.
    // The Sounds column is empty for a refused row: only the grey of a row not sent is its.
    const bool sounds = index.column() == TuneModel::SoundsColumn;
    const QByteArray text = RowIsSent(index.row()) && !sounds
                                ? QIdentityProxyModel::data(index, TuneModel::BytesRole).toByteArray()
                                : QByteArray();
    const CellMark cell = sounds ? SoundsMarkOf(index.row())
                                 : MarkOf(index.row(), index.column(), std::string_view(text.constData(), size_t(text.size())));
    QVariant mark;
    if (cell.kind != CellMark::None)
        mark = role == Qt::ForegroundRole
                   ? QVariant(cell.kind == CellMark::Refused ? m_refused : m_notSent)
                   : QVariant(QString::fromUtf8(cell.reason.data(), qsizetype(cell.reason.size())));
    if (role != Qt::ToolTipRole)
        return mark;
    // The table's own tip (a shortened long cell) comes first.
    const QString own = QIdentityProxyModel::data(index, role).toString();
    if (own.isEmpty())
        return mark;
    return mark.isValid() ? own + QLatin1Char('\n') + mark.toString() : QVariant(own);
}

QVariant TuneMarks::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && !RowIsSent(section)) {
        if (role == Qt::ForegroundRole)
            return m_notSentHeader;
        if (role == Qt::ToolTipRole)
            return QString::fromUtf8(NotSentMessage.data(), qsizetype(NotSentMessage.size()));
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
