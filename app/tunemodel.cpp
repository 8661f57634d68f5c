/*
 * Presents the core's tune table to Qt's views and routes their edits back to the editor. The
 * constructor registers the model as the table's observer, and each table notification becomes the
 * matching Qt model signal. Reads go straight to the table through data() and headerData(). Edits
 * pass through setData() and removeRows() to the editor; these emit only refusals, as views learn
 * of an actual change through the observer calls.
 */
#include "app/tunemodel.h"

#include "core/sound.h"
#include "text/encoding.h"

#include <algorithm>
#include <climits>

namespace {
QByteArrayView bytesOf(std::string_view text) { return QByteArrayView(text.data(), qsizetype(text.size())); }
QString shownBytes(QByteArrayView bytes)
{
    return QString::fromStdU16String(ShownTuneBytes(std::string_view(bytes.data(), size_t(bytes.size()))));
}
} // namespace

TuneModel::TuneModel(TuneEditor &editor, QObject *parent) : QAbstractTableModel(parent), m_editor(editor)
{
    table().addObserver(this);
}

// Unregistering still reaches the table through the editor, so both must outlive the model.
TuneModel::~TuneModel() { table().removeObserver(this); }

// The last row shown is INT_MAX - 1, which agrees with rowCount() stopping at INT_MAX.
bool TuneModel::shown(std::ptrdiff_t row) { return row >= 0 && row < INT_MAX; }

// QAbstractItemView counts in int; a longer list shows its first rows, and
// changes past them are not told.
void TuneModel::rowAboutToBeRemoved(std::ptrdiff_t row)
{
    if (shown(row))
        beginRemoveRows({}, int(row), int(row));
}

void TuneModel::rowRemoved(std::ptrdiff_t row)
{
    // Same test on the same row as in rowAboutToBeRemoved, so Qt's begin and end calls stay
    // paired.
    if (shown(row))
        endRemoveRows();
}

void TuneModel::rowAboutToBeInserted(std::ptrdiff_t row)
{
    if (shown(row))
        beginInsertRows({}, int(row), int(row));
}

void TuneModel::rowInserted(std::ptrdiff_t row)
{
    if (shown(row))
        endInsertRows();
}

void TuneModel::aboutToReset() { beginResetModel(); }

void TuneModel::resetDone() { endResetModel(); }

void TuneModel::rowChanged(std::ptrdiff_t row)
{
    // The range runs to the sounds column because its text is derived from the line and goes stale
    // with either cell.
    if (shown(row))
        emit dataChanged(index(int(row), TuneTable::Note), index(int(row), SoundsColumn));
}

int TuneModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a flat table have no children.
    if (parent.isValid())
        return 0;
    return int(std::min<std::ptrdiff_t>(table().rowCount(), INT_MAX));
}

int TuneModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : SoundsColumn + 1; }

QVariant TuneModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == IsLineRole)
        return table().count() > 0;
    if (index.column() == SoundsColumn) {
        // With no lines in the table, the blank row has nothing to read, so line() is not called.
        if (role != Qt::DisplayRole || table().count() == 0)
            return {};
        return QString::fromStdString(sound::SoundsText(table().line(index.row())));
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole && role != BytesRole)
        return {};
    const QByteArrayView text = bytesOf(table().cell(index.row(), index.column()));
    // The full bytes are handed out even for a long cell; shortening applies to the display text
    // alone.
    if (role == BytesRole)
        return QByteArray::fromRawData(text.data(), text.size());
    // A cell of exactly LongCellLength bytes is shown whole; one byte more and the display keeps
    // the first LongCellLength bytes plus an ellipsis.
    const bool isLong = text.size() > TuneTable::LongCellLength;
    switch (role) {
    case Qt::DisplayRole:
        return isLong ? shownBytes(text.first(TuneTable::LongCellLength)) + QChar(0x2026) : shownBytes(text);
    case Qt::EditRole:
        return shownBytes(text);
    default:
        // Only the tooltip role gets here, since the filter above let through no other role
        // without a case of its own.
        if (!isLong)
            return {};
        return tr("This cell holds %1 characters: it is shown shortened and cannot be edited "
                  "here, but it is kept and saved whole.")
            .arg(text.size());
    }
}

QVariant TuneModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Sections count from 0, users from 1: section 0 is labelled 1.
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == SoundsColumn)
        return QString::fromUtf8(sound::SoundsColumnTitle.data(), qsizetype(sound::SoundsColumnTitle.size()));
    return QString::fromStdU16String(ShownTuneBytes(table().CellText(section, 0)));
}

Qt::ItemFlags TuneModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shownFlags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == SoundsColumn)
        return shownFlags;
    // Leaving out the editable flag also makes setData() turn the cell down, so a long cell can't
    // be overwritten by its shortened text.
    return table().isLongCell(index.row(), index.column()) ? shownFlags : shownFlags | Qt::ItemIsEditable;
}

bool TuneModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The index is checked before flags() uses it to look up the cell. A failure here returns
    // false without emitting refused(), unlike an error from the editor.
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const std::string typed = TypedTuneBytes(value.toString().toStdU16String());
    if (const std::optional<TuneError> error = m_editor.type({index.row(), index.column()}, typed)) {
        emit refused(*error);
        return false;
    }
    return true;
}

bool TuneModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1)
        return false;
    // The whole range goes to the editor in one call, which keeps it a single undo step.
    if (const std::optional<TuneError> error = m_editor.deleteRows(row, count)) {
        emit refused(*error);
        return false;
    }
    return true;
}
