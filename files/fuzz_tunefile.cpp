// libFuzzer target for the tune file reader. For every input: saving what was
// loaded gives the canonical form (every line end CR LF, nothing from the
// first zero byte on), and loading that again gives the same table.
#include "files/tunefile.h"
#include "core/tunetable.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The reading rules spelled out byte by byte, independently of the reader.
QByteArray canonical(const char *data, size_t size)
{
    QByteArray out;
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

QByteArray written(const LineStore &lines)
{
    QByteArray out;
    WriteTuneText(lines, [&out](QByteArrayView piece) {
        require(piece.size() > 0 && piece.size() <= TuneTextChunk);
        out.append(piece);
    });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    TuneTable table;
    table.assign(ParseTuneText(QByteArray(bytes, qsizetype(size))));
    const QByteArray saved = written(table.lines());
    require(saved == canonical(bytes, size));
    require(ParseTuneText(saved) == table.lines());
    return 0;
}
