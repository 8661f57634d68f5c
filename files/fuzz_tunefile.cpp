// libFuzzer target for the tune file reader. For every input: saving what was
// loaded gives the canonical form (every line end CR LF, nothing from the
// first zero byte on), and loading that again gives the same table.
#include "files/tunefile.h"
#include "tune/tunetable.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    QList<QByteArray> lines = SplitTuneText(QByteArray(bytes, qsizetype(size)));
    // The list is made at the length the line count foresaw: a count that
    // disagrees with the split shows as spare or grown capacity.
    require(lines.capacity() == lines.size());
    TuneTable table;
    table.assign(std::move(lines));
    const QByteArray saved = JoinTuneText(table.lines());
    require(saved == canonical(bytes, size));

    const QList<QByteArray> again = SplitTuneText(saved);
    require(again == table.lines());
    for (const QByteArray &line : again)
        require(line.constData()[line.size()] == '\0');
    return 0;
}
