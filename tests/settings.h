#pragma once

#include <QSettings>
#include <QTemporaryDir>

// The user's settings in a folder of the test's own, from here to the end of
// the test program, so a test neither reads nor changes the real ones.
class TempSettings {
public:
    TempSettings() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path()); }

    bool isValid() const { return m_dir.isValid(); }

private:
    QTemporaryDir m_dir;
};
