#pragma once

// Identifiers shared by the resource script, the window and the program that
// drives the window in CI. Plain #defines: windres reads this file too.

#define MAINICON 1
#define IDR_MAINMENU 100
#define IDR_ACCELERATORS 101

// The panel's buttons, numbered as the components are.
#define IDC_BUTTON1 201 /* Download */
#define IDC_BUTTON2 202 /* Open */
#define IDC_BUTTON3 203 /* Save */
#define IDC_BUTTON4 204 /* Close */
#define IDC_BUTTON5 205 /* New */
#define IDC_GRID 210
#define IDC_STATUSBAR 211
#define IDC_PANEL 212
#define IDC_CELLEDIT 213

// Menu commands; the Port submenu's ports follow ID_PORT_FIRST.
#define ID_FILE_NEW 301
#define ID_FILE_OPEN 302
#define ID_FILE_SAVE 303
#define ID_FILE_CLOSE 304
#define ID_FILE_SAVEAS 305
#define ID_FILE_IMPORT 306
#define ID_FILE_EXPORTWAV 307
#define ID_FILE_EXPORTRTTTL 308
#define ID_EDIT_UNDO 311
#define ID_EDIT_REDO 312
#define ID_EDIT_INSERTROW 313
#define ID_EDIT_PASTERTTTL 314
#define ID_DEVICE_DOWNLOAD 321
#define ID_PORT_OTHER 322
#define ID_DEVICE_PLAY 323
#define ID_DEVICE_STOP 324
#define ID_HELP_ABOUT 331
#define ID_VIEW_SOUNDS 341
#define ID_PORT_FIRST 400
#define ID_PORT_LAST 499
// Sent to the window to keep a changed tune before the program ends, and
// posted once it shows to offer a tune kept at an earlier end.
#define WM_APP_KEEPTUNE 0x8001 /* WM_APP + 1 */
#define WM_APP_OFFERKEPT 0x8002
// The window's timer that follows Play.
#define IDT_PLAY 1

// File ▸ Open Recent's tunes and its removal of missing ones; File ▸ Examples' tunes.
#define ID_RECENT_FIRST 600
#define ID_RECENT_LAST 607
#define ID_RECENT_REMOVEMISSING 610
#define ID_RECENT_NONE 611
// Then the tunes kept when the program ended without saving them.
#define ID_KEPT_FIRST 612
#define ID_KEPT_LAST 621
#define ID_EXAMPLE_FIRST 630
#define ID_EXAMPLE_LAST 699
#define ID_EXAMPLE_NONE 700

// The dialog of "Other device…".
#define IDD_OTHERDEVICE 500
#define IDC_OTHERDEVICE_TEXT 501
