// libFuzzer target for the tune file reader. For every input: saving what was
// loaded gives the canonical form (every line end CR LF, nothing from the
// first zero byte on), loading that again gives the same lines, and the
// reader says it cut the file exactly when the input holds a zero byte.
#include "files/tunefile.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The reading rules spelled out byte by byte, independently of the reader.
std::string canonical(const char *data, size_t size)
{
    std::string out;
    bool inLine = false;
    for (size_t i = 0; i < size && data[i] != '\0'; ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && data[i + 1] == '\n')
                ++i;
            out += "\r\n";
            inLine = false;
        } else {
            out += c;
            inLine = true;
        }
    }
    if (inLine)
        out += "\r\n";
    return out;
}

void require(bool holds)
{
    if (!holds)
        std::abort();
}

std::string written(const LineStore &lines)
{
    std::string out;
    WriteTuneText(lines, [&out](std::string_view piece) {
        require(!piece.empty() && std::ptrdiff_t(piece.size()) <= TuneTextChunk);
        out.append(piece);
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const TuneFileRead read = ParseTuneText(bytes);
    const std::string saved = written(read.lines);
    require(saved == canonical(bytes.data(), size));
    const TuneFileRead again = ParseTuneText(saved);
    // The canonical form holds no zero byte; a byte-order mark may stay.
    require(again.lines == read.lines);
    require(!again.cutWarning || again.cutWarning->find("zero byte") == std::string::npos);
    if (bytes.find('\0') != std::string::npos)
        require(read.cutWarning && read.cutWarning->find("zero byte") != std::string::npos);
    return 0;
}
