#pragma once

// The designed form both windows lay out, in pixels at 96 dpi: the window's
// place and client size, the panel and its five buttons, the status line.
namespace FormDesign {
inline constexpr int Left = 327;
inline constexpr int Top = 167;
inline constexpr int ClientWidth = 337;
inline constexpr int ClientHeight = 374;
inline constexpr int PanelHeight = 41;
inline constexpr int StatusHeight = 19;
// The designed font's height, "MS Sans Serif" at 8 points.
inline constexpr int FontHeight = 11;

// The panel's buttons: 8 px from its left and top edges and 7 px apart;
// "Save" and "Close" keep 69 and 5 px from its right edge.
inline constexpr int ButtonMargin = 8;
inline constexpr int ButtonGap = 7;
inline constexpr int CloseRightGap = 5;
inline constexpr int ButtonHeight = 25;
inline constexpr int DownloadWidth = 65;
inline constexpr int ButtonWidth = 57;
// Their designed left edges: Download, Open and New from the left, Save and
// Close from the right.
inline constexpr int DownloadLeft = ButtonMargin;
inline constexpr int OpenLeft = DownloadLeft + DownloadWidth + ButtonGap;
inline constexpr int NewLeft = OpenLeft + ButtonWidth + ButtonGap;
inline constexpr int CloseLeft = ClientWidth - CloseRightGap - ButtonWidth;
inline constexpr int SaveLeft = CloseLeft - ButtonGap - ButtonWidth;
static_assert(OpenLeft == 80 && NewLeft == 144 && SaveLeft == 211 && CloseLeft == 275);

// The grid: the Note column's width, the Duration column's while the
// Sounds column beside it takes the rest (else Duration takes it), and the
// height of a row.
inline constexpr int NoteColumnWidth = 166;
inline constexpr int DurationColumnWidth = 70;
inline constexpr int RowHeight = 18;

// While a command runs, a status text is painted once it has waited this
// long: painting every stage of a download would cost more than the download.
inline constexpr int StatusRepaintMs = 30;
} // namespace FormDesign
