#include "core/linestore.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using Lines = std::vector<std::string>;

// What a failed comparison prints: enough to tell two stores apart.
void PrintTo(const LineStore &store, std::ostream *out)
{
    *out << "LineStore(" << store.size() << " lines";
    for (std::ptrdiff_t i = 0; i < std::min<std::ptrdiff_t>(store.size(), 50); ++i)
        *out << ", \"" << store.at(i) << '"';
    *out << ')';
}

namespace {

// Line ends of one and two bytes, an empty line, a last line without an
// end, split as a file's text is: each line end's bytes made zero.
LineStore sample(bool wide)
{
    std::string text = "C=4\nD=8\r\n\nE=16\r0=0\nlast";
    for (char &c : text)
        c = c == '\r' || c == '\n' ? '\0' : c;
    const std::vector<int> starts{0, 4, 9, 10, 15, 19};
    if (wide)
        return LineStore::fromBuffer(text, std::vector<std::uint64_t>(starts.begin(), starts.end()));
    return LineStore::fromBuffer(text, std::vector<std::uint32_t>(starts.begin(), starts.end()));
}

std::string written(const LineStore &store, std::ptrdiff_t chunk)
{
    std::string out;
    store.writeLines("\r\n", chunk, [&out, chunk](std::string_view piece) {
        EXPECT_LE(std::ptrdiff_t(piece.size()), chunk);
        out += piece;
    });
    return out;
}

std::string joined(const Lines &lines)
{
    std::string out;
    for (const std::string &line : lines)
        out += line + "\r\n";
    return out;
}

// Compact (4-byte) and wide (8-byte) index entries alike.
class LineStoreEntries : public testing::TestWithParam<bool> {};

// Lines read from a buffer, then rewritten, put in, removed and added at
// random: the store must always read and write as a plain list given the
// same changes.
TEST_P(LineStoreEntries, FollowsAPlainList)
{
    LineStore store = sample(GetParam());
    EXPECT_EQ(store.isWide(), GetParam());
    EXPECT_EQ(store.bufferSize(), 23); // the text, line ends included
    Lines plain{"C=4", "D=8", "", "E=16", "0=0", "last"};
    ASSERT_EQ(store, plain);

    std::mt19937 random(7);
    const auto below = [&random](std::size_t n) { return std::size_t(random() % n); };
    for (int step = 0; step < 4000; ++step) {
        const std::string line = std::to_string(step) + '=' + std::string(below(4), 'x');
        const std::size_t at = plain.empty() ? 0 : below(plain.size());
        switch (plain.empty() ? 0 : below(5)) {
        case 0:
            store.append(line);
            plain.push_back(line);
            break;
        case 1:
            store.set(std::ptrdiff_t(at), line);
            plain[at] = line;
            break;
        case 2: {
            const std::size_t before = below(plain.size() + 1); // the end too
            store.insert(std::ptrdiff_t(before), line);
            plain.insert(plain.begin() + std::ptrdiff_t(before), line);
            break;
        }
        default:
            store.remove(std::ptrdiff_t(at));
            plain.erase(plain.begin() + std::ptrdiff_t(at));
            break;
        }
        ASSERT_EQ(store.size(), std::ptrdiff_t(plain.size()));
        if (step % 100 == 0 || plain.size() < 3) {
            ASSERT_EQ(store, plain) << "after step " << step;
        }
    }
    EXPECT_EQ(store, plain);
    EXPECT_EQ(store.toList(), plain);
    EXPECT_EQ(store, LineStore::fromList(plain));
    // Small chunks make every line, read or written since, cross a chunk's end.
    EXPECT_EQ(written(store, 16), joined(plain));
    EXPECT_EQ(written(store, 64 * 1024), joined(plain));
    store.clear();
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.bufferSize(), 0);
    EXPECT_EQ(written(store, 16), "");
}

// Undo of a deleted row puts the line back where it was: lines read from
// the buffer around it keep their bytes.
TEST_P(LineStoreEntries, InsertPutsBackARemovedLine)
{
    LineStore store = sample(GetParam());
    const Lines before = store.toList();
    for (std::ptrdiff_t at : {0, 2, 5}) {
        const std::string removed(store.at(at));
        store.remove(at);
        store.insert(at, removed);
        EXPECT_EQ(store, before) << "row " << at;
    }
    store.insert(store.size(), "end");
    EXPECT_EQ(store.at(store.size() - 1), "end");
    LineStore empty;
    empty.insert(0, "only");
    EXPECT_EQ(empty, Lines{"only"});
}

INSTANTIATE_TEST_SUITE_P(, LineStoreEntries,
                         testing::Bool(), [](const auto &info) { return info.param ? "wide" : "compact"; });

// A 4-byte entry while the buffer's offsets fit, 8 bytes beyond 2 GiB.
TEST(LineStore, EntryBytes)
{
    EXPECT_EQ(LineStore::entryBytes(0), 4);
    EXPECT_EQ(LineStore::entryBytes((std::ptrdiff_t(1) << 31) - 2), 4);
    EXPECT_EQ(LineStore::entryBytes((std::ptrdiff_t(1) << 31) - 1), 8);
}

} // namespace
