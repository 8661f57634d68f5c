#include "files/tunefile.h"

#include "files/backend.h"
#include "files/tunetext.h"

#include <cstring>
#include <new>
#include <limits>

namespace tunefile_detail {

TuneException openError(const std::string &path) { return TuneException(OpenError(path)); }

TuneException createError(const std::string &path) { return TuneException(CreateError(path)); }

TuneException readError() { return TuneException(ReadError()); }

TuneException writeError() { return TuneException(WriteError()); }

TuneException outOfMemory() { return TuneException(OutOfMemoryError()); }

bool isExactName(std::string_view path)
{
    if (path.empty())
        return false;
    const auto byte = [&path](size_t i) { return static_cast<unsigned char>(path[i]); };
    for (size_t i = 0; i < path.size();) {
        const unsigned char lead = byte(i);
        if (lead == 0)
            return false;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0 || lead > 0xF4 || i + length > path.size())
            return false;
        char32_t code = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((byte(i + k) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(i + k) & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFD)
            return false;
        i += length;
    }
    return true;
}

bool memoryFor(std::int64_t bytes)
{
    // A quarter of what is available, and 32 MiB besides, stay free.
    constexpr std::int64_t Spare = 32 * 1024 * 1024;
    const std::int64_t available = availableMemory();
    return bytes >= 0 && (available < 0 || bytes <= available / 4 * 3 - Spare);
}

void requireMemory(std::int64_t bytes)
{
    if (!memoryFor(bytes))
        throw outOfMemory();
}

} // namespace tunefile_detail

using namespace tunefile_detail;

namespace {

// What a table of this many lines takes besides its buffer: an index entry
// each, and as much again for the grid that shows them.
std::int64_t linesBytes(std::ptrdiff_t lines, std::ptrdiff_t bufferSize)
{
    constexpr std::int64_t ShownPerLine = 8;
    const std::int64_t perLine = LineStore::entryBytes(bufferSize) + ShownPerLine;
    if (lines > std::numeric_limits<std::int64_t>::max() / perLine)
        throw outOfMemory();
    return std::int64_t(lines) * perLine;
}

std::string counted(std::ptrdiff_t n, const char *one, const char *many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// Text whose every other byte is zero: UTF-16 of mostly Latin letters.
bool zeroEveryOtherByte(std::string_view text)
{
    const size_t looked = std::min<size_t>(text.size(), 4096) & ~size_t(1);
    if (looked < 4)
        return false;
    for (size_t zeroAt = 0; zeroAt < 2; ++zeroAt) {
        bool zeros = true;
        bool other = false;
        for (size_t i = 0; i < looked && zeros; i += 2) {
            zeros = text[i + zeroAt] == '\0';
            other = other || text[i + 1 - zeroAt] != '\0';
        }
        if (zeros && other)
            return true;
    }
    return false;
}

// What the byte rule lost of a text of `size` bytes, whose lines end at
// `zero` (the first zero byte, or the end), said for the user; nothing when
// the file was kept whole. `utf16` and `atLineStart` are the text's as it
// was read.
std::optional<std::string> cutWarning(bool bom, bool utf16, std::ptrdiff_t size, std::ptrdiff_t zero,
                                      bool atLineStart, std::ptrdiff_t lineCount)
{
    const bool cut = zero < size;
    if (!bom && !cut)
        return std::nullopt;
    std::string warning;
    if (bom || utf16)
        warning = "This file looks like UTF-16 text, which tune files are not.";
    if (cut) {
        // A zero byte at the start of a line cuts a line that was not loaded at all.
        const std::ptrdiff_t line = lineCount + (atLineStart ? 1 : 0);
        const std::ptrdiff_t after = size - zero - 1;
        if (!warning.empty())
            warning += ' ';
        warning += "Line " + std::to_string(line) + " was cut at a zero byte; ";
        warning += after == 0 ? std::string("it was the file's last byte.")
                              : counted(after, "byte", "bytes") + (after == 1 ? " after it was" : " after it were")
                                    + " not read.";
    }
    return warning;
}

// The lines of text, split in place in the text's own buffer, which the
// store keeps: no second copy. With checkMemory, the index is refused as it
// grows when it would not fit.
template<typename Entry>
TuneFileRead parse(std::string text, bool checkMemory)
{
    const std::ptrdiff_t size = std::ptrdiff_t(text.size());
    const bool bom = size >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF'));
    const bool utf16 = zeroEveryOtherByte(text);
    std::vector<Entry> starts;
    // Room for lines of four bytes or more, as tune lines are: a longer
    // index is seldom needed, and room not filled takes no memory.
    // Asked for first, as a bad_alloc is not what every allocator gives
    // (a sanitizer's ends the program).
    const std::ptrdiff_t guess = size / 4 + 64;
    if (!checkMemory || memoryFor(linesBytes(guess, size))) {
        try {
            starts.reserve(size_t(guess));
        } catch (const std::bad_alloc &) {
            // Then it grows as it fills.
        }
    }
    const std::ptrdiff_t zero = SplitTuneText(text.data(), size, starts, [&](std::ptrdiff_t more) {
        if (checkMemory)
            requireMemory(linesBytes(more, size));
    });
    // Line ends have become zero bytes: one just before the cut means it
    // fell at the start of a line.
    const bool atLineStart = zero == 0 || text[size_t(zero) - 1] == '\0';
    TuneFileRead read;
    read.cutWarning = cutWarning(bom, utf16, size, zero, atLineStart, std::ptrdiff_t(starts.size()));
    if (zero < size) {
        // What follows a zero byte is not kept.
        text.resize(size_t(zero));
        text.shrink_to_fit();
    }
    read.lines = LineStore::fromBuffer(std::move(text), std::move(starts));
    return read;
}

TuneFileRead parse(std::string text, bool checkMemory)
{
    if (LineStore::entryBytes(std::ptrdiff_t(text.size())) == sizeof(std::uint32_t))
        return parse<std::uint32_t>(std::move(text), checkMemory);
    return parse<std::uint64_t>(std::move(text), checkMemory);
}

} // namespace

TuneFileRead ParseTuneText(std::string text) { return parse(std::move(text), false); }

void WriteTuneText(const LineStore &lines, const std::function<void(std::string_view)> &write)
{
    lines.writeLines("\r\n", TuneTextChunk, write);
}

TuneFileRead ReadTuneFile(const std::string &path)
{
    if (!isExactName(path))
        throw openError(path);
    return parse(readWholeFile(path), true);
}

void SaveTuneFile(const LineStore &lines, const std::string &path)
{
    if (!isExactName(path))
        throw createError(path);
    writeFile(path, [&lines](const TextWriter &write) { WriteTuneText(lines, write); }, true);
}

bool SaveNewTuneFile(const LineStore &lines, const std::string &path)
{
    if (!isExactName(path))
        throw createError(path);
    return writeFile(path, [&lines](const TextWriter &write) { WriteTuneText(lines, write); }, false);
}

std::string ReadWholeFile(const std::string &path)
{
    if (!isExactName(path))
        throw openError(path);
    return readWholeFile(path);
}

void SaveFileBytes(std::string_view bytes, const std::string &path)
{
    if (!isExactName(path))
        throw createError(path);
    writeFile(
        path,
        [bytes](const TextWriter &write) {
            for (size_t at = 0; at < bytes.size(); at += size_t(TuneTextChunk))
                write(bytes.substr(at, size_t(TuneTextChunk)));
        },
        true);
}

std::ptrdiff_t SavedFileNames(const std::string &path) { return isExactName(path) ? targetNames(path) : 0; }

std::optional<std::string> CutSaveQuestion(const std::optional<std::string> &cutWarning)
{
    if (!cutWarning)
        return std::nullopt;
    return "This tune was cut when it was opened: " + *cutWarning + " Save anyway?";
}

std::optional<std::string> SplitSaveQuestion(const std::string &path)
{
    const std::ptrdiff_t names = SavedFileNames(path);
    if (names < 2)
        return std::nullopt;
    return "This file has " + std::to_string(names)
        + " names (hard links). Saving gives this name a new file of its own; the other "
        + (names == 2 ? std::string("name keeps") : std::to_string(names - 1) + " names keep")
        + " the old tune. Save anyway?";
}
