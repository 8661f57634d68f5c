#pragma once

#include <QBrush>
#include <QColor>
#include <QIdentityProxyModel>

// What the grid shows of a cell beyond its text: a text in rows 1 to 32 that
// Download would refuse is red and carries Download's message as its tooltip
// and accessible description; rows beyond 32 are grey, row numbers included,
// since Download never sends them. A view over the tune table adds them through this proxy, which
// asks the road's check; the table itself knows nothing of either. Nothing
// here changes a text.

inline const char *const NotSentMessage = "not sent: only rows 1 to 32 are downloaded";
// A dark red: plain red is too faint on white to read as text.
inline const QColor RefusedTextColor{0xb0, 0x00, 0x00};
inline const QColor NotSentTextColor{0x90, 0x90, 0x90};

class TuneMarks : public QIdentityProxyModel {
    Q_OBJECT

public:
    explicit TuneMarks(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // A row number beyond 32 is grey like its row.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // Made once: a brush handed on is only shared, and the views need no
    // conversion from a colour.
    QBrush m_refused{RefusedTextColor};
    QBrush m_notSent{NotSentTextColor};
};
