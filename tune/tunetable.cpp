#include "tune/tunetable.h"

#include "tune/ansi.h"
#include "tune/cellmarks.h"
#include "tune/errors.h"

QByteArray NoteOf(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq);
}

QByteArray DurationOf(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? line : line.mid(eq + 1);
}

QByteArray JoinLine(const QByteArray &note, const QByteArray &duration)
{
    QByteArray line;
    line.reserve(note.size() + 1 + duration.size());
    return line.append(note).append('=').append(duration);
}

QByteArray SingleLine(const QByteArray &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r' || c == '\n' || c == '\0')
            return text.left(i);
    }
    return text;
}

TuneTable::TuneTable(QObject *parent)
    : QAbstractTableModel(parent), m_lines(InitialLineCount, InitialLine)
{
}

void TuneTable::requireIndex(qsizetype index) const
{
    if (index < 0 || index >= m_lines.size())
        ThrowListIndexError(index);
}

const QByteArray &TuneTable::line(qsizetype index) const
{
    requireIndex(index);
    return m_lines.at(index);
}

void TuneTable::rowChanged(qsizetype index)
{
    if (!inUpdate())
        emit dataChanged(this->index(int(index), Note), this->index(int(index), Duration));
}

void TuneTable::setLine(qsizetype index, const QByteArray &text)
{
    requireIndex(index);
    m_lines[index] = text;
    rowChanged(index);
}

void TuneTable::append(const QByteArray &text)
{
    // The blank row of an empty list becomes the first line: same row count.
    if (m_lines.isEmpty() || inUpdate()) {
        m_lines.append(text);
        rowChanged(0);
        return;
    }
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(text);
    endInsertRows();
}

void TuneTable::remove(qsizetype index)
{
    requireIndex(index);
    // The last line gives way to the blank row: same row count.
    if (m_lines.size() == 1 || inUpdate()) {
        m_lines.removeAt(index);
        rowChanged(0);
        return;
    }
    beginRemoveRows({}, int(index), int(index));
    m_lines.removeAt(index);
    endRemoveRows();
}

void TuneTable::clear()
{
    TuneTableUpdate batch(*this);
    m_lines.clear();
}

void TuneTable::assign(QList<QByteArray> lines)
{
    TuneTableUpdate batch(*this);
    m_lines = std::move(lines);
}

void TuneTable::reset()
{
    assign(QList<QByteArray>(InitialLineCount, InitialLine));
}

void TuneTable::beginUpdate()
{
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void TuneTable::endUpdate()
{
    Q_ASSERT(m_updateDepth > 0);
    if (--m_updateDepth == 0)
        endResetModel();
}

QByteArray TuneTable::CellText(int column, int row) const
{
    if (row == 0) {
        switch (column) {
        case Note:
            return "Note";
        case Duration:
            return "Duration";
        default:
            return {};
        }
    }
    if (m_lines.isEmpty())
        return {};
    const QByteArray &text = line(qsizetype(row) - 1);
    return column == Note ? NoteOf(text) : DurationOf(text);
}

void TuneTable::SetCellText(int column, int row, const QByteArray &text)
{
    // The read comes first, so a row past a non-empty list fails before any change.
    const QByteArray formed = column == Note ? JoinLine(text, CellText(Duration, row))
                                             : JoinLine(CellText(Note, row), text);
    const qsizetype index = qsizetype(row) - 1;
    if (index >= 0 && index < m_lines.size())
        setLine(index, formed);
    else
        append(formed);
}

void TuneTable::EditCell(int column, int row, const QByteArray &typed)
{
    const QByteArray text = SingleLine(typed);
    if (text == CellText(column, row))
        return;
    if (column == Note && text.contains('='))
        throw Exception(QString::fromLatin1(KeyEqualsMessage));
    SetCellText(column, row, text);
}

int TuneTable::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // QAbstractItemView counts in int; a longer list shows its first rows.
    return m_lines.isEmpty() ? 1 : int(qMin<qsizetype>(m_lines.size(), INT_MAX));
}

int TuneTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TuneTable::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return CellMark(*this, index.column(), index.row(), role);
    if (m_lines.isEmpty())
        return QString();
    const QByteArray &text = m_lines.at(index.row());
    return FromAnsi(index.column() == Note ? NoteOf(text) : DurationOf(text));
}

QVariant TuneTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return FromAnsi(CellText(section, 0));
}

Qt::ItemFlags TuneTable::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool TuneTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Called from inside Qt: no exception may leave here.
    try {
        EditCell(index.column(), index.row() + 1, ToAnsi(value.toString()));
        return true;
    } catch (const Exception &) {
        return false;
    }
}
