#pragma once

// The window's program's command line: cli/'s parser with Qt's own options
// for the window, as every Qt program takes them (QGuiApplication,
// QApplication and the X11 platform). The parser lets them pass, and
// QApplication takes them from argv. Qt offers a program no list of them,
// so --help-all's list is kept here.

#include "cli/commandline.h"

inline constexpr ToolkitOption QtOptions[] = {
    {"platform", "name[:options]", "The platform plugin: xcb, wayland, offscreen, ..."},
    {"platformpluginpath", "path", "Where to look for platform plugins."},
    {"platformtheme", "theme", "The platform theme."},
    {"plugin", "plugin", "An additional plugin to load (an input device's, say)."},
    {"qwindowgeometry", "geometry", "The main window's geometry, as X11's -geometry."},
    {"qwindowicon", "icon", "The default window icon."},
    {"qwindowtitle", "title", "The title of the first window."},
    {"reverse", "", "Lays the window out right to left."},
    {"session", "session", "The session to restore."},
    {"style", "style", "The widget style: Fusion, Windows, ...", true},
    {"stylesheet", "file", "A style sheet file for the window.", true},
    {"widgetcount", "", "Prints at the end how many widgets were left undestroyed."},
    {"display", "display", "X11: the display to connect to (hostname:screen_number)."},
    {"geometry", "geometry", "X11: the main window's geometry."},
    {"title", "title", "X11: the title of the first window."},
    {"icon", "icon", "X11: the default window icon."},
    {"name", "name", "X11: the application's resource name."},
    {"visual", "id", "X11: the visual to use."},
    {"nograb", "", "X11: never grab the mouse or the keyboard."},
    {"dograb", "", "X11: grab even when running under a debugger."},
    {"sync", "", "X11: synchronous X calls, for debugging."},
};

inline constexpr ProgramSyntax TunvaleSyntax{
    .name = "tunvale",
    .window = true,
    .portHelp = {},
    .toolkitOptions = QtOptions,
};
