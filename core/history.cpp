#include "core/history.h"

#include "core/tunetable.h"

#include <utility>

// One step: what it changed, to take it back and do it again.
struct History::Step {
    explicit Step(std::string stepName) : name(std::move(stepName)) {}
    virtual ~Step() = default;
    virtual void apply(TuneTable &table) = 0;
    virtual void revert(TuneTable &table) = 0;
    virtual StepPlace place() const { return {}; }
    // What the step holds, as the bound counts it.
    virtual std::size_t bytes() const = 0;
    virtual bool isReplace() const { return false; }

    std::string name;
};

namespace {

// One cell's typing, the whole line kept before and after. Typing into the
// blank row of an empty table made its first line: there was no line before.
struct EditStep final : History::Step {
    EditStep(std::ptrdiff_t r, int c, std::optional<std::string> b, std::string a, std::uint64_t t)
        : Step("Edit Cell"), row(r), column(c), before(std::move(b)), after(std::move(a)), typing(t)
    {
    }
    void apply(TuneTable &table) override
    {
        if (before)
            table.setLine(row, after);
        else
            table.insert(0, after);
    }
    void revert(TuneTable &table) override
    {
        if (before)
            table.setLine(row, *before);
        else
            table.remove(0);
    }
    StepPlace place() const override { return {row, column}; }
    std::size_t bytes() const override
    {
        return sizeof(*this) + (before ? before->capacity() : 0) + after.capacity();
    }

    std::ptrdiff_t row;
    int column;
    std::optional<std::string> before;
    std::string after;
    std::uint64_t typing;
};

// Rows deleted, put back where they were.
struct RemoveStep final : History::Step {
    RemoveStep(std::ptrdiff_t r, std::vector<std::string> l)
        : Step(l.size() == 1 ? std::string("Delete Row") : "Delete " + std::to_string(l.size()) + " Rows"), row(r),
          lines(std::move(l))
    {
    }
    void apply(TuneTable &table) override
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            table.remove(row);
    }
    void revert(TuneTable &table) override
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            table.insert(row + std::ptrdiff_t(i), lines[i]);
    }
    StepPlace place() const override { return {row, -1}; }
    std::size_t bytes() const override
    {
        std::size_t sum = sizeof(*this) + lines.capacity() * sizeof(std::string);
        for (const std::string &line : lines)
            sum += line.capacity();
        return sum;
    }

    std::ptrdiff_t row;
    std::vector<std::string> lines;
};

// A row put in, taken out again.
struct InsertStep final : History::Step {
    InsertStep(std::ptrdiff_t r, std::string l) : Step("Insert Row"), row(r), line(std::move(l)) {}
    void apply(TuneTable &table) override { table.insert(row, line); }
    void revert(TuneTable &table) override { table.remove(row); }
    StepPlace place() const override { return {row, -1}; }
    std::size_t bytes() const override { return sizeof(*this) + line.capacity(); }

    std::ptrdiff_t row;
    std::string line;
};

// Every line replaced. Only the lines not in the table are kept: undo and
// redo each swap them with the table's.
struct ReplaceStep final : History::Step {
    ReplaceStep(LineStore before, std::string name) : Step(std::move(name)), kept(std::move(before)) { count(); }
    void apply(TuneTable &table) override { swap(table); }
    void revert(TuneTable &table) override { swap(table); }
    std::size_t bytes() const override { return sizeof(*this) + keptBytes; }
    bool isReplace() const override { return true; }

    void swap(TuneTable &table)
    {
        table.swapLines(kept);
        count();
    }
    // Every line's bytes, its end and its index entry: the store at its full size.
    void count()
    {
        std::size_t sum = std::size_t(kept.size() * LineStore::entryBytes(kept.bufferSize()));
        for (std::ptrdiff_t i = 0; i < kept.size(); ++i)
            sum += kept.at(i).size() + 1;
        keptBytes = sum;
    }

    LineStore kept;
    std::size_t keptBytes = 0;
};
} // namespace

History::History(TuneTable &table, Bounds bounds) : m_table(table), m_bounds(bounds) {}

History::~History() = default;

void History::changed()
{
    if (onChanged)
        onChanged();
}

void History::push(std::unique_ptr<Step> step)
{
    // Steps undone are gone once a new one is made.
    while (m_steps.size() > m_index) {
        m_bytes -= m_steps.back()->bytes();
        m_steps.pop_back();
    }
    if (m_clean && *m_clean > m_index)
        m_clean.reset();
    m_bytes += step->bytes();
    m_steps.push_back(std::move(step));
    ++m_index;
    trim();
    changed();
}

void History::dropOldest(std::size_t n)
{
    for (std::size_t i = 0; i < n && !m_steps.empty(); ++i) {
        m_bytes -= m_steps.front()->bytes();
        m_steps.pop_front();
        if (m_index > 0)
            --m_index;
        // A clean state before the first step kept can no longer be reached.
        if (m_clean)
            m_clean = *m_clean > 0 ? std::optional<std::size_t>(*m_clean - 1) : std::nullopt;
    }
}

void History::trim()
{
    if (m_steps.size() > m_bounds.steps)
        dropOldest(m_steps.size() - m_bounds.steps);
    while (m_bytes > m_bounds.bytes && !m_steps.empty()) {
        // Steps undone are dropped before those done, as they would be
        // dropped by the next change anyway.
        if (m_steps.size() > m_index) {
            m_bytes -= m_steps.back()->bytes();
            m_steps.pop_back();
            if (m_clean && *m_clean > m_steps.size())
                m_clean.reset();
            continue;
        }
        // A replacement's kept table goes first, with the steps before it.
        std::size_t cut = 1;
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i]->isReplace()) {
                cut = i + 1;
                break;
            }
        }
        dropOldest(cut);
    }
}

void History::recordEdit(std::ptrdiff_t row, int column, std::optional<std::string> before, std::string after)
{
    if (before == after)
        return;
    // Typing goes on in the same cell: the step grows, unless the history
    // is clean here, which must stay reachable.
    if (m_index > 0 && m_index == m_steps.size() && !isClean()) {
        if (auto *last = dynamic_cast<EditStep *>(m_steps[m_index - 1].get());
            last && last->row == row && last->column == column && last->typing == m_typing) {
            m_bytes -= last->bytes();
            last->after = std::move(after);
            if (last->before == last->after) {
                // Typed back to what it was (Esc, say): no step is left.
                m_steps.pop_back();
                --m_index;
            } else {
                m_bytes += last->bytes();
            }
            trim();
            changed();
            return;
        }
    }
    push(std::make_unique<EditStep>(row, column, std::move(before), std::move(after), m_typing));
}

void History::recordInsert(std::ptrdiff_t row, std::string line)
{
    push(std::make_unique<InsertStep>(row, std::move(line)));
}

void History::recordRemove(std::ptrdiff_t row, std::vector<std::string> lines)
{
    if (lines.empty())
        return;
    push(std::make_unique<RemoveStep>(row, std::move(lines)));
}

void History::recordReplace(LineStore before, std::string name)
{
    push(std::make_unique<ReplaceStep>(std::move(before), std::move(name)));
}

std::string History::undoName() const { return canUndo() ? m_steps[m_index - 1]->name : std::string(); }

std::string History::redoName() const { return canRedo() ? m_steps[m_index]->name : std::string(); }

namespace {
std::string stepText(const char *verb, const std::string &name)
{
    return name.empty() ? std::string(verb) : std::string(verb) + " " + name;
}
} // namespace

std::string History::undoText() const { return stepText("Undo", undoName()); }

std::string History::redoText() const { return stepText("Redo", redoName()); }

std::optional<StepPlace> History::undo()
{
    if (!canUndo())
        return std::nullopt;
    Step &step = *m_steps[m_index - 1];
    const std::size_t before = step.bytes();
    step.revert(m_table);
    m_bytes = m_bytes - before + step.bytes();
    --m_index;
    endTyping();
    const StepPlace place = step.place();
    trim();
    changed();
    return place;
}

std::optional<StepPlace> History::redo()
{
    if (!canRedo())
        return std::nullopt;
    Step &step = *m_steps[m_index];
    const std::size_t before = step.bytes();
    step.apply(m_table);
    m_bytes = m_bytes - before + step.bytes();
    ++m_index;
    endTyping();
    const StepPlace place = step.place();
    trim();
    changed();
    return place;
}

void History::clear()
{
    m_steps.clear();
    m_index = 0;
    m_bytes = 0;
    m_clean = 0;
    changed();
}
