/*
 * Keeps the tune as lines of bytes and shows each line as a note cell and a duration cell. Reads
 * split the line on demand and return views into stored bytes, so such a view must not be used
 * after the list changes. Writes join both cells into a new line, store it and then tell the
 * views. Changes inside a batch send no signals of their own, because the model reset around the
 * outermost batch covers them. Typed text comes in through setData and editCell, which add checks
 * that setCell does not make.
 */
#include "tune/tunetable.h"

#include "tune/ansi.h"
#include "tune/cellmarks.h"
#include "tune/errors.h"

#include <climits>
#include <new>

// "5=3=1" splits at its first sign into note "5" and duration "3=1"; "7" has an empty note and is
// all duration.
QByteArrayView NoteOf(QByteArrayView line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArrayView() : line.first(eq);
}

QByteArrayView DurationOf(QByteArrayView line)
{
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? line : line.sliced(eq + 1);
}

// Copies both parts into a new array, so they may be views into the very line that is about to be
// replaced.
QByteArray JoinLine(QByteArrayView note, QByteArrayView duration)
{
    QByteArray line;
    line.reserve(note.size() + 1 + duration.size());
    return line.append(note).append('=').append(duration);
}

namespace {
// The cast keeps bytes from 0x80 up as 0x80 to 0xFF where char is signed, instead of
// sign-extending them.
char16_t codeOf(char c) { return char16_t(static_cast<unsigned char>(c)); }
char16_t codeOf(QChar c) { return c.unicode(); }

// "12\r\n3" gives 2; a text without a break or zero gives its full length.
template<typename Text>
qsizetype singleLineLength(const Text &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = codeOf(text[i]);
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return i;
    }
    return text.size();
}
} // namespace

qsizetype SingleLineLength(QByteArrayView text) { return singleLineLength(text); }

qsizetype SingleLineLength(QStringView text) { return singleLineLength(text); }

TuneTable::TuneTable(QObject *parent)
    : QAbstractTableModel(parent), m_lines(LineStore::fromList(QList<QByteArray>(InitialLineCount, InitialLine)))
{
}

void TuneTable::requireIndex(qsizetype index) const
{
    if (index < 0 || index >= m_lines.size())
        ThrowListIndexError(index);
}

QByteArrayView TuneTable::line(qsizetype index) const
{
    requireIndex(index);
    return m_lines.at(index);
}

// Inside a batch the closing reset makes the views read everything again, so no signal is needed.
void TuneTable::rowChanged(qsizetype index)
{
    if (!inUpdate())
        emit dataChanged(this->index(int(index), Note), this->index(int(index), Duration));
}

void TuneTable::setLine(qsizetype index, QByteArray text)
{
    requireIndex(index);
    m_lines.set(index, std::move(text));
    rowChanged(index);
}

void TuneTable::append(QByteArray text)
{
    // The blank row of an empty list becomes the first line: same row count.
    if (m_lines.isEmpty() || inUpdate()) {
        m_lines.append(std::move(text));
        rowChanged(0);
        return;
    }
    // The new row's number is the old size, 32 for a list of 32 lines, and Qt must hear of it
    // before the list grows.
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(std::move(text));
    endInsertRows();
}

void TuneTable::remove(qsizetype index)
{
    requireIndex(index);
    // The last line gives way to the blank row: same row count.
    if (m_lines.size() == 1 || inUpdate()) {
        m_lines.remove(index);
        rowChanged(0);
        return;
    }
    // Announced while the line is still there, as Qt's models require.
    beginRemoveRows({}, int(index), int(index));
    m_lines.remove(index);
    endRemoveRows();
}

void TuneTable::clear()
{
    TuneTableUpdate batch(*this);
    m_lines.clear();
}

void TuneTable::assign(LineStore lines)
{
    TuneTableUpdate batch(*this);
    m_lines = std::move(lines);
}

// The store is built before the batch opens, so a failure while building it leaves the table as it
// was.
void TuneTable::assign(const QList<QByteArray> &lines) { assign(LineStore::fromList(lines)); }

void TuneTable::reset() { assign(QList<QByteArray>(InitialLineCount, InitialLine)); }

// Only the step from 0 to 1 starts a reset, so clear() or assign() inside an open batch adds no
// second one. Each call needs its endUpdate().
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

QByteArrayView TuneTable::cell(qsizetype index, int column) const
{
    // The blank row of an empty list has no line behind it, so it reads as empty instead of
    // raising.
    if (m_lines.isEmpty())
        return {};
    const QByteArrayView text = line(index);
    return column == Note ? NoteOf(text) : DurationOf(text);
}

void TuneTable::setCell(qsizetype index, int column, QByteArrayView text)
{
    // The read comes first, so an index past a non-empty list fails before any change.
    QByteArray formed = column == Note ? JoinLine(text, cell(index, Duration)) : JoinLine(cell(index, Note), text);
    // Past the read above, only an empty list can fail this test. The text then becomes the first
    // line: note "5" is stored as "5=".
    if (index >= 0 && index < m_lines.size())
        setLine(index, std::move(formed));
    else
        append(std::move(formed));
}

void TuneTable::editCell(qsizetype index, int column, QByteArrayView typed)
{
    const QByteArrayView text = typed.first(SingleLineLength(typed));
    // Skipping unchanged text also keeps the line's form: storing duration "7" again would turn
    // the line "7" into "=7".
    if (text == cell(index, column))
        return;
    // A sign inside a note would move the split at the next read. A duration may hold one, since
    // only the first sign counts.
    if (column == Note && text.contains('='))
        throw Exception(QString::fromLatin1(KeyEqualsMessage));
    setCell(index, column, text);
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
    return cell(qsizetype(row) - 1, column).toByteArray();
}

void TuneTable::SetCellText(int column, int row, const QByteArray &text) { setCell(qsizetype(row) - 1, column, text); }

// An index without a line counts as not long, so the blank row of an empty list stays editable.
bool TuneTable::isLongCell(qsizetype index, int column) const
{
    return index >= 0 && index < m_lines.size() && cell(index, column).size() > LongCellLength;
}

int TuneTable::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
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
    // Marks are the other roles; most roles a view asks for carry nothing.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole)
        return CellMark(*this, index.column(), index.row(), role);
    const QByteArrayView text = cell(index.row(), index.column());
    const bool isLong = text.size() > LongCellLength;
    // Editing gets the whole text, while display gets at most LongCellLength bytes and an
    // ellipsis.
    switch (role) {
    case Qt::DisplayRole:
        return isLong ? FromAnsi(text.first(LongCellLength)) + QChar(0x2026) : FromAnsi(text);
    case Qt::EditRole:
        return FromAnsi(text);
    default: {
        // A long cell that also carries a mark shows both messages, the one about shortening
        // first.
        QVariant tip = CellMark(*this, index.column(), index.row(), role);
        if (!isLong)
            return tip;
        const QString shortened = tr("This cell holds %1 characters: it is shown shortened and cannot be edited "
                                     "here, but it is kept and saved whole.")
                                      .arg(text.size());
        return tip.isValid() ? shortened + QLatin1Char('\n') + tip.toString() : shortened;
    }
    }
}

QVariant TuneTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Section 0 is numbered 1, in step with the grid rows of CellText.
    if (orientation == Qt::Vertical)
        return section + 1;
    return FromAnsi(CellText(section, 0));
}

Qt::ItemFlags TuneTable::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // setData tests this same flag, so a long cell refuses a write even when no editor was opened.
    return isLongCell(index.row(), index.column()) ? shown : shown | Qt::ItemIsEditable;
}

bool TuneTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Called from inside Qt: no exception may leave here.
    try {
        // Text that changes nothing also returns true; a note holding "=" raises and ends as
        // false.
        editCell(index.row(), index.column(), ToAnsi(value.toString()));
        return true;
    } catch (const Exception &) {
        return false;
    } catch (const std::bad_alloc &) {
        return false;
    }
}
