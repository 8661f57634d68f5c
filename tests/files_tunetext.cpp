// The tune file's byte rules: the word-at-a-time line splitting against a
// plain byte-by-byte reading, what a read says when the rule did not keep a
// file whole, and the reading of a whole file.

#include "files/backend.h"
#include "files/tunefile.h"
#include "files/tunetext.h"
#include "tests/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using Lines = std::vector<std::string>;

namespace {

// The rules read one byte at a time, as plainly as they are written.
Lines plainLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    Lines lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            line += text[i];
            continue;
        }
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.push_back(std::move(line));
        line.clear();
    }
    if (!text.empty() && text.back() != '\r' && text.back() != '\n')
        lines.push_back(std::move(line));
    return lines;
}

// Where splitting and counting must agree with the plain reading: every
// text of up to 10 bytes of "a", CR and LF (so every line end on each side
// of a word boundary), and longer texts of mostly short lines.
std::vector<std::string> texts()
{
    std::vector<std::string> all;
    const char alphabet[] = {'a', '\r', '\n'};
    for (int length = 0; length <= 10; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int n = 0; n < count; ++n) {
            std::string text;
            for (int i = 0, rest = n; i < length; ++i, rest /= 3)
                text += alphabet[rest % 3];
            all.push_back(text);
        }
    }
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        const int length = int(next() % 200);
        for (int i = 0; i < length; ++i) {
            const std::uint32_t r = next() % 16;
            text += r == 0 ? '\r' : r == 1 ? '\n' : r == 2 ? char(0x80 + next() % 128) : char('0' + r);
        }
        all.push_back(text);
    }
    return all;
}

struct ByteRule {
    const char *name;
    std::string text;
    Lines lines;
};

class ByteRules : public testing::TestWithParam<ByteRule> {};

TEST_P(ByteRules, SplitAndCount)
{
    const ByteRule &rule = GetParam();
    EXPECT_EQ(TuneLines(rule.text), rule.lines);
    EXPECT_EQ(ParseTuneText(rule.text).lines, rule.lines);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    , ByteRules,
    testing::Values(ByteRule{"CR_LF", "100=4\r\n105=4\r\n", {"100=4", "105=4"}},
                    ByteRule{"lone_CR", "100=4\r105=4\r", {"100=4", "105=4"}},
                    ByteRule{"lone_LF", "100=4\n105=4\n", {"100=4", "105=4"}},
                    ByteRule{"LF_CR_ends_two", "a\n\rb", {"a", "", "b"}},
                    ByteRule{"CR_CR_ends_two", "a\r\rb", {"a", "", "b"}},
                    ByteRule{"last_line_without_a_line_end", "a\r\nb", {"a", "b"}},
                    ByteRule{"line_end_at_the_very_end", "a\r\n", {"a"}},
                    ByteRule{"a_line_end_alone", "\r\n", {""}},
                    ByteRule{"empty", "", {}},
                    ByteRule{"zero_byte_ends_its_line_and_the_rest", "a\r\nb\0c\r\nd"s, {"a", "b"}},
                    ByteRule{"zero_byte_first", "\0a\r\n"s, {}},
                    ByteRule{"CR_LF_across_a_word_boundary", "1234567\r\n89", {"1234567", "89"}},
                    ByteRule{"bytes_above_127_kept", "\xe9=\xff\r\n", {"\xe9=\xff"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WordAtATime, AgreesWithThePlainReading)
{
    for (const std::string &text : texts()) {
        const Lines expected = plainLines(text);
        ASSERT_EQ(TuneLines(text), expected) << "text of " << text.size() << " bytes";
        ASSERT_EQ(ParseTuneText(text).lines, expected);
    }
}

struct Cut {
    const char *name;
    std::string text;
    Lines lines;
    std::optional<std::string> warning;
};

class CutWarnings : public testing::TestWithParam<Cut> {};

// A read says which line the byte rule cut and why; the lines are the
// rule's all the same.
TEST_P(CutWarnings, SaidBesideTheLines)
{
    const Cut &cut = GetParam();
    const TuneFileRead read = ParseTuneText(cut.text);
    EXPECT_EQ(read.lines, cut.lines);
    EXPECT_EQ(read.cutWarning, cut.warning);
}

const std::string Utf16 = "This file looks like UTF-16 text, which tune files are not.";

INSTANTIATE_TEST_SUITE_P(
    , CutWarnings,
    testing::Values(
        Cut{"whole_file", "100=4\r\n200=8", {"100=4", "200=8"}, std::nullopt},
        Cut{"zero_byte_inside_line_2", "100=4\r\n1\0 02=4\r\n200=8\r\n"s, {"100=4", "1"},
            "Line 2 was cut at a zero byte; 14 bytes after it were not read."},
        Cut{"zero_byte_starting_line_2", "C=4\r\n\0D=8"s, {"C=4"},
            "Line 2 was cut at a zero byte; 3 bytes after it were not read."},
        Cut{"zero_byte_first", "\0C=4\r\n"s, {}, "Line 1 was cut at a zero byte; 5 bytes after it were not read."},
        Cut{"one_byte_after", "A\0B"s, {"A"}, "Line 1 was cut at a zero byte; 1 byte after it was not read."},
        Cut{"zero_byte_last", "A=1\r\n\0"s, {"A=1"}, "Line 2 was cut at a zero byte; it was the file's last byte."},
        Cut{"UTF_16_little_endian_with_mark", "\xFF\xFE" "1\0=\0" "4\0\r\0\n\0"s, {"\xFF\xFE" "1"},
            Utf16 + " Line 1 was cut at a zero byte; 8 bytes after it were not read."},
        Cut{"UTF_16_big_endian_with_mark", "\xFE\xFF" "\0" "1\0=\0" "4\0\r\0\n"s, {"\xFE\xFF"},
            Utf16 + " Line 1 was cut at a zero byte; 9 bytes after it were not read."},
        Cut{"UTF_16_without_mark", "1\0=\0" "4\0\r\0\n\0"s, {"1"},
            Utf16 + " Line 1 was cut at a zero byte; 8 bytes after it were not read."},
        Cut{"UTF_16_mark_without_zero_bytes", "\xFF\xFE\x34\x12", {"\xFF\xFE\x34\x12"}, Utf16}),
    [](const auto &info) { return std::string(info.param.name); });

// Every byte value, the zero byte included, is read as it is; a file that
// reports no size is read to its end.
TEST(ReadWholeFile, EveryByteAndFilesWithoutASize)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string bytes;
    for (int i = 0; i < 256 * 300; ++i)
        bytes += char(i % 256);
    WriteBytes(dir.filePath("all.RTN"), bytes);
    EXPECT_EQ(tunefile_detail::readWholeFile(dir.filePath("all.RTN")), bytes);
    WriteBytes(dir.filePath("empty.RTN"), "");
    EXPECT_EQ(tunefile_detail::readWholeFile(dir.filePath("empty.RTN")), "");
    EXPECT_TRUE(tunefile_detail::readWholeFile("/proc/self/status").starts_with("Name:"));
}

class ReadErrors : public testing::TestWithParam<const char *> {};

TEST_P(ReadErrors, RefusedWithTheOpenError)
{
    TempDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(::mkfifo(dir.filePath("pipe").c_str(), 0600), 0);
    const std::string name = GetParam();
    const std::string path = name.starts_with('/') ? name : dir.filePath(name);
    try {
        ReadTuneFile(path);
        FAIL() << "no error";
    } catch (const TuneException &e) {
        EXPECT_EQ(e.error().kind, TuneError::Kind::Open);
        EXPECT_EQ(e.error().message, "Cannot open file " + path);
    }
}

// Opening a pipe would wait for a writer: it is refused unopened.
INSTANTIATE_TEST_SUITE_P(, ReadErrors, testing::Values("missing.RTN", ".", "pipe", "/dev/null"),
                         [](const auto &info) {
                             const std::string name = info.param;
                             return name == "." ? std::string("folder")
                                 : name == "/dev/null" ? std::string("device")
                                 : name == "pipe" ? std::string("named_pipe")
                                                  : std::string("missing");
                         });

} // namespace
