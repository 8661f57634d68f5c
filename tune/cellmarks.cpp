#include "tune/cellmarks.h"

#include "tune/codes.h"
#include "tune/download.h"
#include "tune/tunetable.h"

QVariant CellMark(const TuneTable &table, int column, int row, int role)
{
    // Most roles the views ask for carry no mark: answer them before any text is read.
    if (role != Qt::ForegroundRole && role != Qt::ToolTipRole && role != Qt::AccessibleDescriptionRole)
        return {};
    if (row >= FrameRows) {
        if (role == Qt::ForegroundRole)
            return NotSentTextBrush;
        return QString::fromLatin1(NotSentMessage);
    }
    // One cell's text and one lookup in the short code tables: the cost does
    // not grow with the table, so marks cost the same on any length of tune.
    const char *refusal = RefusalOf(column, table.cell(row, column).toByteArray());
    if (!refusal)
        return {};
    if (role == Qt::ForegroundRole)
        return RefusedTextBrush;
    return QString::fromLatin1(refusal);
}
