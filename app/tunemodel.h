#pragma once

#include "core/editor.h"

#include <QAbstractTableModel>
#include <QString>

// The grid's item model: an adapter over the core's tune table and its edit
// rules. Model row r shows line r; while the table is empty it shows one
// blank row. It hears of every change of the table, whoever makes it, and
// tells the views; a user's edit (setData) and a removal of rows go to the
// editor's operations, so each is one undo step. Nothing here decides a rule.
// Beside the table's two columns it adds a third, read-only: what each row
// sounds like on the device (core/sound.h), never written to a file.
class TuneModel : public QAbstractTableModel, private TuneObserver {
    Q_OBJECT

public:
    enum Role {
        // true on a row that shows a line, false on the blank row of an empty list.
        IsLineRole = Qt::UserRole,
        // The cell's bytes as a QByteArray over the table's own, without a
        // copy: valid until the next change of the table.
        BytesRole,
    };

    // The column the model adds after the table's.
    static constexpr int SoundsColumn = TuneTable::ColumnCount;

    explicit TuneModel(TuneEditor &editor, QObject *parent = nullptr);
    ~TuneModel() override;

    TuneEditor &editor() const { return m_editor; }
    TuneTable &table() const { return m_editor.table(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // A user's edit; a refused one emits refused() and changes nothing.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    // Deletes lines as the user asks; on the blank row of an empty list it
    // emits refused() with the list index error.
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

signals:
    // A user's change was refused, or failed, with the error to show.
    void refused(const TuneError &error);

private:
    void rowAboutToBeRemoved(std::ptrdiff_t row) override;
    void rowRemoved(std::ptrdiff_t row) override;
    void rowAboutToBeInserted(std::ptrdiff_t row) override;
    void rowInserted(std::ptrdiff_t row) override;
    void aboutToReset() override;
    void resetDone() override;
    void rowChanged(std::ptrdiff_t row) override;
    // Whether a row lies within the rows a view can count (int).
    static bool shown(std::ptrdiff_t row);

    TuneEditor &m_editor;
};
