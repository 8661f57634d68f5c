#include "app/undoabletune.h"

#include "model/errors.h"
#include "model/tunetable.h"

#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <new>
#include <optional>

// A change the table has made already: pushing it runs no redo, and later
// undos and redos act on the table and tell the proxy where.
class TuneCommand : public QUndoCommand {
public:
    TuneCommand(UndoableTune &tune, const QString &text) : QUndoCommand(text), m_tune(tune) {}

    void undo() override { run([this] { revert(); }); }
    void redo() override
    {
        if (!m_done) {
            m_done = true; // push() calls this for the change just made
            return;
        }
        run([this] { apply(); });
    }

protected:
    TuneTable &table() const { return m_tune.m_table; }
    virtual void apply() = 0;
    virtual void revert() = 0;
    // Where the step changed the tune, for the grid to show it.
    virtual int row() const { return -1; }
    virtual int column() const { return -1; }

private:
    void run(const std::function<void()> &change)
    {
        // Called from the stack, inside Qt: no exception may leave here.
        try {
            change();
        } catch (const Exception &e) {
            emit m_tune.failed(e.message());
            return;
        } catch (const std::bad_alloc &) {
            emit m_tune.failed(QString::fromLatin1(OutOfMemoryMessage));
            return;
        }
        m_tune.endTyping();
        emit m_tune.stepApplied(row(), column());
    }

    UndoableTune &m_tune;
    bool m_done = false;
};

namespace {
enum CommandId { EditCellId = 1 };

// One cell's typing, the whole line kept before and after. An edit of the
// blank row of an empty tune made its first line: there was no line before.
class EditCell final : public TuneCommand {
public:
    EditCell(UndoableTune &tune, int row, int column, std::optional<QByteArray> before, QByteArray after,
             quint64 typing)
        : TuneCommand(tune, UndoableTune::tr("Edit Cell")), m_row(row), m_column(column), m_before(std::move(before)),
          m_after(std::move(after)), m_typing(typing)
    {
    }

    int id() const override { return EditCellId; }
    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const EditCell *>(other);
        if (next->m_row != m_row || next->m_column != m_column || next->m_typing != m_typing)
            return false;
        m_after = next->m_after;
        // Typed back to what it was (Esc, say): no step is left.
        setObsolete(m_before == m_after);
        return true;
    }

protected:
    void apply() override
    {
        if (m_before)
            table().setLine(m_row, m_after);
        else
            table().insert(0, m_after);
    }
    void revert() override
    {
        if (m_before)
            table().setLine(m_row, *m_before);
        else
            table().remove(0);
    }
    int row() const override { return m_row; }
    int column() const override { return m_column; }

private:
    int m_row;
    int m_column;
    std::optional<QByteArray> m_before;
    QByteArray m_after;
    quint64 m_typing;
};

// Rows deleted, put back where they were.
class RemoveRows final : public TuneCommand {
public:
    RemoveRows(UndoableTune &tune, int row, QList<QByteArray> lines)
        : TuneCommand(tune, lines.size() == 1 ? UndoableTune::tr("Delete Row")
                                              : UndoableTune::tr("Delete %1 Rows").arg(lines.size())),
          m_row(row), m_lines(std::move(lines))
    {
    }

protected:
    void apply() override
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            table().remove(m_row);
    }
    void revert() override
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i)
            table().insert(m_row + i, m_lines[i]);
    }
    int row() const override { return m_row; }

private:
    int m_row;
    QList<QByteArray> m_lines;
};

// Every line replaced. Only the lines not in the table are kept: undo and
// redo each swap them with the table's.
class ReplaceAll final : public TuneCommand {
public:
    ReplaceAll(UndoableTune &tune, LineStore before, const QString &text)
        : TuneCommand(tune, text), m_kept(std::move(before))
    {
    }

protected:
    void apply() override { swap(); }
    void revert() override { swap(); }

private:
    void swap()
    {
        LineStore shown = table().lines();
        table().assign(std::move(m_kept));
        m_kept = std::move(shown);
    }

    LineStore m_kept;
};

// Runs a user's change from inside Qt: memory running out while it is
// recorded leaves the change made but not undoable, and says so.
template<typename Change>
bool guarded(UndoableTune &tune, Change change)
{
    try {
        return change();
    } catch (const std::bad_alloc &) {
        emit tune.failed(QString::fromLatin1(OutOfMemoryMessage));
    } catch (const Exception &e) {
        emit tune.failed(e.message());
    }
    return false;
}
} // namespace

UndoableTune::UndoableTune(TuneTable &table, QUndoStack &stack, QObject *parent)
    : QIdentityProxyModel(parent), m_table(table), m_stack(stack)
{
    setSourceModel(&table);
}

void UndoableTune::record(TuneCommand *command)
{
    m_stack.push(command);
}

bool UndoableTune::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return QIdentityProxyModel::setData(index, value, role);
    return guarded(*this, [&] {
        const int row = index.row();
        std::optional<QByteArray> before;
        if (m_table.count() > 0)
            before = m_table.line(row).toByteArray();
        // The table's own rules decide; a refusal it reports itself.
        if (!QIdentityProxyModel::setData(index, value, role))
            return false;
        if (m_table.count() == 0)
            return true; // nothing typed into the blank row
        QByteArray after = m_table.line(before ? row : 0).toByteArray();
        if (before != after)
            record(new EditCell(*this, row, index.column(), std::move(before), std::move(after), m_typing));
        return true;
    });
}

bool UndoableTune::removeRows(int row, int count, const QModelIndex &parent)
{
    return guarded(*this, [&] {
        QList<QByteArray> lines;
        for (qsizetype i = row; i >= 0 && i < qsizetype(row) + count && i < m_table.count(); ++i)
            lines.append(m_table.line(i).toByteArray());
        if (!QIdentityProxyModel::removeRows(row, count, parent))
            return false;
        record(new RemoveRows(*this, row, std::move(lines)));
        return true;
    });
}

void UndoableTune::replaceAll(LineStore lines, const QString &text)
{
    LineStore before = m_table.lines();
    m_table.assign(std::move(lines));
    record(new ReplaceAll(*this, std::move(before), text));
}
