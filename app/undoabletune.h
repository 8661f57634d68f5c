#pragma once

#include "core/linestore.h"

#include <QIdentityProxyModel>
#include <QString>

class QUndoStack;
class TuneTable;

// Undo through commands on the model. The grid's changes reach the tune
// table through this proxy: setData and removeRows let the table apply them
// by its own rules first (a refused edit changes nothing and pushes
// nothing), and what it did apply goes onto the undo stack as a command that
// can put it back and do it again. New and Open come in through replaceAll.
// The commands use only the table's public API, so the table stays Qt Core
// and knows nothing of undo; the stack (Qt Gui) lives here, in the app.
//
// Typing into one cell is one step until the current cell changes, which
// the window tells endTyping(); an undo or a redo ends it as well.
class UndoableTune : public QIdentityProxyModel {
    Q_OBJECT

public:
    UndoableTune(TuneTable &table, QUndoStack &stack, QObject *parent = nullptr);

    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // Replaces every line as one step, undone by bringing back the lines
    // before it. `text` names the step: "Open scale.RTN", "New Tune".
    void replaceAll(LineStore lines, const QString &text);

    // The next edit, even of the same cell, starts a step of its own.
    void endTyping() { ++m_typing; }

signals:
    // An undo or a redo changed the tune at a model row (-1: every row) and
    // column (-1: the whole row).
    void stepApplied(int row, int column);
    // An undo or a redo failed, with the message to show.
    void failed(const QString &message);

private:
    friend class TuneCommand;
    void record(class TuneCommand *command);

    TuneTable &m_table;
    QUndoStack &m_stack;
    quint64 m_typing = 0;
};
