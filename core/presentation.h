#pragma once

#include "core/download.h"
#include "core/editor.h"

class Feedback;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The status line's text at start, and again once a New or an Open leaves
// no download's result speaking of the tune.
inline constexpr std::string_view StartStatusText = "PIC Tunvale v1.0 by Hallorin";

// A message box for a face to show: text, caption and flags (Box::...).
struct BoxToShow {
    std::string text;
    std::string caption;
    std::uint32_t flags = 0;
    bool operator==(const BoxToShow &) const = default;
};

// An error as every face shows it: its message WithPeriod, in a box with the
// error icon, captioned with the application title.
BoxToShow ErrorBox(const TuneError &error, std::string_view applicationTitle);

// What a window shows once a download has ended: the status text (every
// outcome replaces the text an earlier download left, so a refusal never
// stands under "Data Sent."), the cell to make current (the refused one,
// once its boxes are closed), and a box to show (the list index error of
// the first missing row).
struct DownloadPresentation {
    std::string status;
    std::optional<GridCell> current;
    std::optional<BoxToShow> box;
};

// The one catch-and-show rule of every face and the command line: runs the
// command guarded (Guarded) and shows what left it as ErrorBox does.
// Whether it ran to its end.
bool RunShown(Feedback &feedback, std::string_view applicationTitle, const std::function<void()> &command);

DownloadPresentation PresentDownload(const DownloadResult &result, std::string_view applicationTitle);
