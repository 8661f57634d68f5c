#include "app/cellmarks.h"

#include "model/tunetable.h"
#include "road/check.h"
#include "road/codes.h"

TuneMarks::TuneMarks(QObject *parent) : QIdentityProxyModel(parent) {}

QVariant TuneMarks::data(const QModelIndex &index, int role) const
{
    // Most roles the views ask for carry no mark: answer them before any text is read.
    const bool markRole = role == Qt::ForegroundRole || role == Qt::ToolTipRole || role == Qt::AccessibleDescriptionRole;
    if (!markRole || !index.isValid())
        return QIdentityProxyModel::data(index, role);

    QVariant mark;
    if (index.row() >= FrameRows) {
        mark = role == Qt::ForegroundRole ? QVariant(m_notSent) : QVariant(QString::fromLatin1(NotSentMessage));
    } else {
        // One cell's text and one lookup in the short code tables: the cost
        // does not grow with the table, so marks cost the same on any length of tune.
        const QByteArray text = QIdentityProxyModel::data(index, TuneTable::BytesRole).toByteArray();
        const std::string_view why = CellRefusal(index.column(), std::string_view(text.constData(), size_t(text.size())));
        if (!why.empty())
            mark = role == Qt::ForegroundRole ? QVariant(m_refused)
                                              : QVariant(QString::fromLatin1(why.data(), qsizetype(why.size())));
    }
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
    if (orientation == Qt::Vertical && section >= FrameRows) {
        if (role == Qt::ForegroundRole)
            return m_notSent;
        if (role == Qt::ToolTipRole)
            return QString::fromLatin1(NotSentMessage);
    }
    return QIdentityProxyModel::headerData(section, orientation, role);
}
