#pragma once

// The main window Form1: the menu bar, the grid with the tune, the panel with
// the five command buttons, and the status line.

#include <string>
#include <windows.h>

// The one main window, while it exists.
extern HWND Form1;

struct StartOptions {
    // The --port option; empty when not given.
    std::string port;
    // A tune file to open at start; empty for none.
    std::wstring tuneFile;
};

// Registers the window classes and creates Form1, owned by the hidden
// application window. Returns nullptr when it cannot be made.
HWND CreateForm1(HINSTANCE instance, const StartOptions &options);
