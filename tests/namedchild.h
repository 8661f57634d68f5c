#pragma once

#include <QDebug>
#include <QLatin1String>

// A window's menus and actions, by their object names ("FileMenu",
// "NewAction"); for the tests that include QMenu and QAction.
class QAction;
class QMenu;
template<typename Child, typename Window>
Child *NamedChild(Window &window, const char *name)
{
    Child *child = window.template findChild<Child *>(QLatin1String(name));
    if (!child)
        qWarning() << "no child named" << name;
    return child;
}
template<typename Window>
QMenu *Menu(Window &window, const char *name) { return NamedChild<QMenu>(window, name); }
template<typename Window>
QAction *Action(Window &window, const char *name) { return NamedChild<QAction>(window, name); }
