#pragma once

#include "core/check.h"
#include "core/codes.h"
#include "serial/port.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class Feedback;

// Set by a refused note or duration; the Download command clears it as it
// starts. Kept for what watches it; the road itself decides by the check.
extern std::uint8_t BuildError;

// The frame as last built. Byte 77 is never written and stays 0x00.
extern std::array<std::uint8_t, FrameSize> ToneFrame;

inline constexpr std::string_view RefusalCaption = "Error";
inline constexpr std::string_view DataBuiltText = "Data Built, Sending Data.";
inline constexpr std::string_view DataSentText = "Data Sent.";

// The code of a note or duration text. A refused text sets BuildError, shows
// its message box and gives 0.
std::uint8_t NoteToCode(std::string_view text, Feedback &feedback);
std::uint8_t DurationToCode(std::string_view text, Feedback &feedback);

// A request to end a download cleanly between two bytes: the port closed,
// its lock released, nothing more sent. A signal handler (SIGINT, SIGTERM,
// SIGHUP), a console's control handler or a window whose session ends calls
// request() on the one the running download was given; it is safe from a
// signal handler and from any thread.
class StopRequest {
public:
    // `signal` is the signal's number, or 0 when no signal asked.
    void request(int signal = 0) noexcept { m_signal.store(signal > 0 ? signal : 0); }
    bool requested() const noexcept { return m_signal.load() >= 0; }
    // The signal that asked, 0 for none.
    int signal() const noexcept { return std::max(m_signal.load(), 0); }
    void clear() noexcept { m_signal.store(-1); }

private:
    static_assert(std::atomic<int>::is_always_lock_free);
    std::atomic<int> m_signal{-1};
};

// What a download came to.
struct DownloadResult {
    enum Outcome { Sent, Refused, MissingRow, Failed, Interrupted };
    Outcome outcome = Sent;
    // Refused: the first refused row's cell, its note when both were refused.
    Refusal refused{};
    // MissingRow: the first row the tune lacks, its line count + 1.
    int missingRow = 0;
    // Failed: the byte that failed, 1 to 78, and why.
    int failedByte = 0;
    PortFailure failure{};
    // Interrupted: the first byte not sent, 1 to 78 (bytes before it were
    // sent whole), and the signal that asked, 0 for none.
    int interruptedAt = 0;
    int signal = 0;
};

// The Download command: converts rows 1 to 32 of the tune given by its lines
// (more are ignored) and, when every row was taken, sends the frame to
// `device` one port cycle per byte, holding the port for the whole frame. A
// refused row shows its boxes and ends the command; so does the first
// missing row, without a box. A failed byte ends the download, and so does
// a request of `stop`, looked at before every byte. Stages go to the status
// line as they happen; the last text is the caller's to show (ResultText).
DownloadResult DownloadTune(std::span<const std::string> lines, Feedback &feedback, const std::string &device,
                            const StopRequest *stop = nullptr);

// The status line's text for a result: "Data Sent.", "Download failed at
// byte K of 78: ...", "Download interrupted at byte K of 78", "Not sent: row
// R, note refused." or "Not sent: the tune has N rows; 32 are sent."
std::string ResultText(const DownloadResult &result);
