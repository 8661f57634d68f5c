/*
 * Backs a two-column grid with a store of byte lines, cutting a line into its cells when read and
 * joining them again when written. User edits arrive through setData and removeRows and run inside
 * userChange, which turns exceptions into the refused signal; they end in the same setLine, append
 * and remove that other code calls directly. Those methods send row signals themselves, or stay
 * silent while m_updateDepth is above zero, because the model reset around a batch covers them. An
 * empty list still counts as one row, so filling or emptying it changes a row's content, not the
 * row count.
 */
#include "model/tunetable.h"

#include "model/ansi.h"
#include "model/errors.h"

#include <QDebug>

#include <climits>
#include <new>

namespace {
// This and fromStd only rewrap pointer and length, so a result lives no longer than the bytes it
// came from; stdOf makes a real copy.
std::string_view toStd(QByteArrayView bytes) { return std::string_view(bytes.data(), size_t(bytes.size())); }
QByteArrayView fromStd(std::string_view bytes) { return QByteArrayView(bytes.data(), qsizetype(bytes.size())); }
std::string stdOf(const QByteArray &bytes) { return std::string(bytes.constData(), size_t(bytes.size())); }
} // namespace

LineStore LineStoreFromList(const QList<QByteArray> &lines)
{
    LineStore store;
    for (const QByteArray &line : lines)
        store.append(stdOf(line));
    return store;
}

QList<QByteArray> LineStoreToList(const LineStore &lines)
{
    QList<QByteArray> list;
    list.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        list.append(fromStd(lines.at(i)).toByteArray());
    return list;
}

bool operator==(const LineStore &a, const QList<QByteArray> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fromStd(a.at(i)) != QByteArrayView(b.at(i)))
            return false;
    }
    return true;
}

QDebug operator<<(QDebug debug, const LineStore &lines)
{
    // Restores the caller's spacing on return, since nospace() below changes the stream itself.
    const QDebugStateSaver saver(debug);
    debug.nospace() << "LineStore(" << lines.size() << " lines";
    // Enough to tell two stores apart in a failed test, not a whole file.
    constexpr qsizetype Shown = 50;
    for (qsizetype i = 0; i < qMin(lines.size(), Shown); ++i)
        debug << ", " << fromStd(lines.at(i));
    if (lines.size() > Shown)
        debug << ", ...";
    debug << ')';
    return debug;
}

QByteArrayView NoteOfLine(QByteArrayView line) { return fromStd(NoteOf(toStd(line))); }

QByteArrayView DurationOfLine(QByteArrayView line) { return fromStd(DurationOf(toStd(line))); }

namespace {
// Goes through unsigned char because a signed char would widen with its sign: byte 0xE4 must
// become 0x00E4, not 0xFFE4.
char16_t codeOf(char c) { return char16_t(static_cast<unsigned char>(c)); }
char16_t codeOf(QChar c) { return c.unicode(); }

template<typename Text>
qsizetype singleLineLength(const Text &text)
{
    // "12\r\n34" gives 2, a text that starts with a break gives 0, and one without a break gives
    // its full size.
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

// Fills the store directly, with no reset signal, as no view can be attached yet.
TuneTable::TuneTable(QObject *parent)
    : QAbstractTableModel(parent), m_lines(LineStoreFromList(QList<QByteArray>(InitialLineCount, InitialLine)))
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
    return fromStd(m_lines.at(index));
}

void TuneTable::rowChanged(qsizetype index)
{
    // Row 0 has a valid model index even just after the last line was removed, because rowCount
    // then still answers 1.
    if (!inUpdate())
        emit dataChanged(this->index(int(index), Note), this->index(int(index), Duration));
}

void TuneTable::setLine(qsizetype index, QByteArray text)
{
    requireIndex(index);
    m_lines.set(index, stdOf(text));
    rowChanged(index);
}

void TuneTable::append(QByteArray text)
{
    // The blank row of an empty list becomes the first line: same row count.
    if (m_lines.isEmpty() || inUpdate()) {
        m_lines.append(stdOf(text));
        rowChanged(0);
        return;
    }
    // Taken before the store grows, as Qt must hear of the new row first: with 32 lines the new
    // one is row 32.
    const int row = int(m_lines.size());
    beginInsertRows({}, row, row);
    m_lines.append(stdOf(text));
    endInsertRows();
}

void TuneTable::insert(qsizetype index, QByteArray text)
{
    if (index < 0 || index > m_lines.size())
        ThrowListIndexError(index);
    // Leaves the empty list to append, so the code below has at least one line and the row count
    // really grows by one.
    if (index == m_lines.size()) {
        append(std::move(text));
        return;
    }
    if (inUpdate()) {
        m_lines.insert(index, stdOf(text));
        return;
    }
    beginInsertRows({}, int(index), int(index));
    m_lines.insert(index, stdOf(text));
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
    beginRemoveRows({}, int(index), int(index));
    m_lines.remove(index);
    endRemoveRows();
}

void TuneTable::clear()
{
    // Ends after the store is cleared, so views reread the model when it already shows the blank
    // row.
    TuneTableUpdate batch(*this);
    m_lines.clear();
}

void TuneTable::assign(LineStore lines)
{
    TuneTableUpdate batch(*this);
    m_lines = std::move(lines);
}

void TuneTable::assign(const QList<QByteArray> &lines) { assign(LineStoreFromList(lines)); }

void TuneTable::reset() { assign(QList<QByteArray>(InitialLineCount, InitialLine)); }

void TuneTable::beginUpdate()
{
    // Only the step from 0 to 1 starts the reset. An assign inside an open batch goes from 1 to 2
    // and back to 1, so the views still wait for the outer end.
    if (m_updateDepth++ == 0)
        beginResetModel();
}

void TuneTable::endUpdate()
{
    Q_ASSERT(m_updateDepth > 0);
    // The depth is back at 0 before the signal goes out, so a slot that answers it finds
    // inUpdate() false.
    if (--m_updateDepth == 0)
        endResetModel();
}

QByteArrayView TuneTable::cell(qsizetype index, int column) const
{
    // Must precede line(), which would throw for index 0 of an empty list, the very index data()
    // asks for on the blank row.
    if (m_lines.isEmpty())
        return {};
    const QByteArrayView text = line(index);
    return column == Note ? NoteOfLine(text) : DurationOfLine(text);
}

void TuneTable::setCell(qsizetype index, int column, QByteArrayView text)
{
    // The read comes first, so an index past a non-empty list fails before any change.
    const std::string joined = column == Note ? JoinLine(toStd(text), toStd(cell(index, Duration)))
                                              : JoinLine(toStd(cell(index, Note)), toStd(text));
    QByteArray formed(joined.data(), qsizetype(joined.size()));
    // The else branch is reached only with an empty list, as cell() has thrown otherwise. The new
    // line then gets index 0, whatever index was asked for.
    if (index >= 0 && index < m_lines.size())
        setLine(index, std::move(formed));
    else
        append(std::move(formed));
}

void TuneTable::editCell(qsizetype index, int column, QByteArrayView typed)
{
    const QByteArrayView text = typed.first(SingleLineLength(typed));
    // Compares after the cut, so "5\n7" typed over "5" writes nothing. It also comes before the
    // "=" test, so confirming an unchanged cell is not refused.
    if (text == cell(index, column))
        return;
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

std::vector<std::string> TuneTable::firstLines(qsizetype count) const
{
    std::vector<std::string> lines;
    for (qsizetype i = 0; i < qMin(count, m_lines.size()); ++i)
        lines.emplace_back(m_lines.at(i));
    return lines;
}

void TuneTable::SetCellText(int column, int row, const QByteArray &text) { setCell(qsizetype(row) - 1, column, text); }

bool TuneTable::isLongCell(qsizetype index, int column) const
{
    // The range test comes first so that flags(), which Qt calls, gets false for the blank row or
    // a bad index instead of an exception. Exactly 1000 bytes is not long yet.
    return index >= 0 && index < m_lines.size() && cell(index, column).size() > LongCellLength;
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
    if (role == IsLineRole)
        return !m_lines.isEmpty();
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole && role != BytesRole)
        return {};
    const QByteArrayView text = cell(index.row(), index.column());
    if (role == BytesRole)
        return QByteArray::fromRawData(text.data(), text.size());
    const bool isLong = text.size() > LongCellLength;
    switch (role) {
    case Qt::DisplayRole:
        // Cuts before converting, so a huge cell costs 1000 bytes of conversion per repaint, not
        // its whole length.
        return isLong ? FromAnsi(text.first(LongCellLength)) + QChar(0x2026) : FromAnsi(text);
    case Qt::EditRole:
        return FromAnsi(text);
    // Only the tooltip role gets here; the filter above has turned the others away.
    default:
        if (!isLong)
            return {};
        return tr("This cell holds %1 characters: it is shown shortened and cannot be edited "
                  "here, but it is kept and saved whole.")
            .arg(text.size());
    }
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
    const Qt::ItemFlags shown = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // setData tests this flag too, so a shortened cell cannot be overwritten by a direct call
    // either.
    return isLongCell(index.row(), index.column()) ? shown : shown | Qt::ItemIsEditable;
}

bool TuneTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)
        || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // The conversion runs inside the lambda so that running out of memory there is also caught by
    // userChange.
    return userChange([&] { editCell(index.row(), index.column(), ToAnsi(value.toString())); });
}

bool TuneTable::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1)
        return false;
    return userChange([&] {
        for (int i = 0; i < count; ++i)
            remove(row);
    });
}

bool TuneTable::userChange(const std::function<void()> &change)
{
    // Called from inside Qt: no exception may leave here. The message goes
    // to whoever shows it; the table keeps what it had.
    try {
        change();
        return true;
    } catch (const Exception &e) {
        emit refused(e.message());
    } catch (const std::bad_alloc &) {
        emit refused(QString::fromLatin1(OutOfMemoryMessage));
    }
    return false;
}
