/*
 * Cuts a raw byte stream into frames, noise and broken frames, and judges each full frame. Bytes
 * enter through feed(), which first lets idle() close what has stalled, then hands them singly to
 * takeByte(); once more than a header is held, takeFrameByte() decides whether the frame is cut
 * short, still open or complete. m_frame, m_frameLines and m_frameTimes run in parallel, one entry
 * per held byte, so they must grow, shrink and clear together. Settled readings come back in
 * stream order; the rest stays held until more bytes, a stall or finish() settles it.
 */
#include "tools/framereader.h"

#include "core/codes.h"

#include <QStringList>
#include <termios.h>

namespace {
// A speed not listed gives -1, which text() shows as "unknown baud" and which can never equal the
// device's 2400. 0 is kept for B0.
int baudOf(speed_t speed)
{
    switch (speed) {
    case B0: return 0;
    case B50: return 50;
    case B75: return 75;
    case B110: return 110;
    case B134: return 134;
    case B150: return 150;
    case B200: return 200;
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B1800: return 1800;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    default: return -1;
    }
}

// An empty array counts as a prefix; that is what ends the skip loop in takeByte() when no held
// byte fits the header.
bool isHeaderPrefix(const QByteArray &bytes)
{
    return bytes.size() <= FrameHeaderSize
        && FrameHeader.substr(0, size_t(bytes.size())) == std::string_view(bytes.constData(), size_t(bytes.size()));
}
} // namespace

QString LineSettings::text() const
{
    QString s = baud < 0 ? QStringLiteral("unknown baud") : QStringLiteral("%1 baud").arg(baud);
    s += QStringLiteral(", %1%2%3").arg(dataBits).arg(QChar(parity)).arg(stopBits);
    if (rtsCts)
        s += QStringLiteral(", RTS/CTS flow control");
    if (xonXoff)
        s += QStringLiteral(", XON/XOFF flow control");
    if (outputProcessing)
        s += QStringLiteral(", output processing");
    return s;
}

LineSettings LineSettingsOf(const termios &t)
{
    LineSettings line;
    // The port side sends, so its output speed is the one on the line.
    line.baud = baudOf(cfgetospeed(&t));
    switch (t.c_cflag & CSIZE) {
    case CS5: line.dataBits = 5; break;
    case CS6: line.dataBits = 6; break;
    case CS7: line.dataBits = 7; break;
    default: line.dataBits = 8; break;
    }
    // PARODD counts only while PARENB is set, so PARENB is tested first: with it clear the parity
    // is 'N' whatever PARODD says.
    line.parity = !(t.c_cflag & PARENB) ? 'N' : (t.c_cflag & PARODD) ? 'O' : 'E';
    line.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    line.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    line.xonXoff = (t.c_iflag & (IXON | IXOFF)) != 0;
    line.outputProcessing = (t.c_oflag & OPOST) != 0;
    return line;
}

QList<FrameRow> FrameRowsOf(const QByteArray &frame)
{
    QList<FrameRow> rows;
    for (int r = 0; r < FrameRows; ++r) {
        const int at = FrameHeaderSize + 2 * r;
        // Only whole pairs become rows, so a short frame gives fewer of them. In a 78-byte frame
        // with a 13-byte header, row 1 is bytes 13 and 14 and row 32 is bytes 75 and 76, which
        // leaves byte 77 for the close.
        if (at + 1 >= frame.size())
            break;
        rows.append({r + 1, quint8(frame[at]), quint8(frame[at + 1])});
    }
    return rows;
}

QString FrameVerdict(const QByteArray &frame, const QList<LineSettings> &lines)
{
    // One byte received under other settings marks the whole frame as garbled, ahead of any
    // complaint about codes that may only have been misread.
    for (const LineSettings &line : lines) {
        if (!line.isDeviceLine())
            return QStringLiteral("garbled (line set to %1)").arg(line.text());
    }
    if (frame.size() != FrameSize)
        return QStringLiteral("incomplete: %1 of %2 bytes").arg(frame.size()).arg(FrameSize);
    for (const FrameRow &row : FrameRowsOf(frame)) {
        if (!NoteTextOf(row.note))
            return QStringLiteral("row %1: note code %2 is no note (not a multiple of 5)").arg(row.row).arg(row.note);
        if (!DurationTextOf(row.duration))
            return QStringLiteral("row %1: duration code %2 is no duration (not 1 to 15 or 255)")
                .arg(row.row)
                .arg(row.duration);
    }
    const quint8 last = quint8(frame[FrameSize - 1]);
    if (last != 0)
        return QStringLiteral("last byte is 0x%1, not 0x00").arg(last, 2, 16, QChar('0'));
    // completeFrame() compares against this exact text to set ok, so the two literals must change
    // together.
    return QStringLiteral("frame OK");
}

QList<Reading> FrameReader::feed(const QByteArray &bytes, const LineSettings &line, DeviceClock::time_point at)
{
    // Must run before the new bytes are taken, since takeByte() moves m_last. A half frame older
    // than StallLimit is closed here instead of being continued by bytes from after the gap.
    QList<Reading> out = idle(at);
    for (char byte : bytes)
        takeByte(byte, line, at, out);
    return out;
}

void FrameReader::takeByte(char byte, const LineSettings &line, DeviceClock::time_point at, QList<Reading> &out)
{
    m_last = at;
    m_frame.append(byte);
    m_frameLines.append(line);
    m_frameTimes.append(at);
    if (m_frame.size() > FrameHeaderSize) {
        takeFrameByte(out);
        return;
    }
    // Still in the header: keep the longest tail that can start one, the rest is noise.
    qsizetype skip = 0;
    while (!isHeaderPrefix(m_frame.mid(skip)))
        ++skip;
    if (skip > 0) {
        // The time is read before the lists are trimmed, and only when no noise is held yet, so
        // noise gathered in several steps keeps its earliest arrival.
        if (m_noise.isEmpty())
            m_noiseFirst = m_frameTimes.front();
        m_noise += m_frame.left(skip);
        m_frame.remove(0, skip);
        m_frameLines.remove(0, skip);
        m_frameTimes.remove(0, skip);
    }
    // Whatever came before a whole header is reported ahead of its frame.
    if (m_frame.size() == FrameHeaderSize || m_noise.size() >= NoiseChunk)
        flushNoise(out);
}

void FrameReader::takeFrameByte(QList<Reading> &out)
{
    // A header inside a frame is a new frame: its sender was cut off and
    // another began. The code pairs of a good frame never spell one ('I'
    // is no duration), so only a broken frame is cut short here.
    if (std::string_view(m_frame.constData(), size_t(m_frame.size())).ends_with(FrameHeader)) {
        const qsizetype cut = m_frame.size() - FrameHeaderSize;
        // Built before the lists are trimmed, because incomplete() takes the first byte's time
        // from the front of m_frameTimes. Afterwards exactly the new header is held, and the next
        // byte comes straight back to this method.
        out.append(incomplete(m_frame.left(cut)));
        m_frame.remove(0, cut);
        m_frameLines.remove(0, cut);
        m_frameTimes.remove(0, cut);
        return;
    }
    if (m_frame.size() < FrameSize)
        return;
    // The frame's last bytes may be the start of a new header, which the
    // next bytes then complete: it stays open until they tell. A good
    // frame's last byte, 0x00, starts none.
    for (qsizetype start = qMax<qsizetype>(1, m_frame.size() - FrameHeaderSize + 1); start < FrameSize; ++start) {
        // With 78 bytes held and a 13-byte header, the tails tried start at 66 to 77. Each further
        // byte moves the lower end up by one; at 90 bytes no start is left and the frame is
        // completed.
        if (isHeaderPrefix(m_frame.mid(start)))
            return;
    }
    completeFrame(out);
}

void FrameReader::completeFrame(QList<Reading> &out)
{
    // Copied out first, because takeByte() fills the cleared lists anew at the end. The rest is
    // always shorter than a header, so reading it again cannot lead back into this method.
    const QByteArray rest = m_frame.mid(FrameSize);
    const QList<LineSettings> restLines = m_frameLines.mid(FrameSize);
    const QList<DeviceClock::time_point> restTimes = m_frameTimes.mid(FrameSize);
    m_frame.truncate(FrameSize);
    m_frameLines.resize(FrameSize);
    // The arrival time is that of the frame's own last byte; m_last may belong to a later byte
    // that the frame was held open for.
    Reading frame{Reading::Frame, m_frame, m_frameTimes[FrameSize - 1], false, FrameVerdict(m_frame, m_frameLines),
                  m_frameTimes.front()};
    frame.ok = frame.verdict == QLatin1String("frame OK");
    out.append(frame);
    m_frame.clear();
    m_frameLines.clear();
    m_frameTimes.clear();
    // The bytes it was held open for are read again, as what follows it.
    for (qsizetype i = 0; i < rest.size(); ++i)
        takeByte(rest[i], restLines[i], restTimes[i], out);
}

Reading FrameReader::incomplete(const QByteArray &bytes) const
{
    return {Reading::Incomplete, bytes, m_last, false,
            QStringLiteral("incomplete: %1 of %2 bytes").arg(bytes.size()).arg(FrameSize),
            m_frameTimes.isEmpty() ? m_last : m_frameTimes.front()};
}

void FrameReader::flushNoise(QList<Reading> &out)
{
    if (m_noise.isEmpty())
        return;
    out.append({Reading::Noise, m_noise, m_last, false,
                QStringLiteral("noise: %1 byte%2 outside a frame").arg(m_noise.size()).arg(m_noise.size() == 1 ? "" : "s"),
                m_noiseFirst});
    m_noise.clear();
}

QList<Reading> FrameReader::idle(DeviceClock::time_point now)
{
    if (m_frame.isEmpty() && m_noise.isEmpty())
        return {};
    if (now - m_last <= StallLimit)
        return {};
    return finish();
}

std::optional<DeviceClock::time_point> FrameReader::deadline() const
{
    if (m_frame.isEmpty() && m_noise.isEmpty())
        return std::nullopt;
    // idle() reports only when more than StallLimit has passed, so the extra millisecond makes a
    // caller that wakes at this time find something: 1000 ms after the last byte is too early,
    // 1001 ms is not.
    return m_last + StallLimit + std::chrono::milliseconds(1);
}

QList<Reading> FrameReader::finish()
{
    QList<Reading> out;
    // A frame held open for a possible header is complete now. Bytes past it go through takeByte()
    // again and are reported below as noise or as an incomplete frame.
    if (m_frame.size() >= FrameSize)
        completeFrame(out);
    // Held noise is older than the bytes in m_frame, so it is reported first.
    flushNoise(out);
    if (!m_frame.isEmpty()) {
        out.append(incomplete(m_frame));
        m_frame.clear();
        m_frameLines.clear();
        m_frameTimes.clear();
    }
    return out;
}
