#pragma once

#include <QString>

namespace kestovane::test {

// A private D-Bus session bus with a Secret Service of its own (gnome-keyring-daemon, unlocked with
// a password given on its standard input, in a home folder of its own), for the keyring tests. No
// real keyring is touched.
//
// GLib keeps one session-bus connection per process, so the session is process-wide: the first
// test that asks starts it and points DBUS_SESSION_BUS_ADDRESS at it before any keyring call; it
// lives until the process ends (both daemons are stopped by their pids then).
class KeyringSession {
public:
    // The running session, started on first use; null, with failure() saying why, when the daemons
    // cannot start.
    static KeyringSession* shared();
    static QString failure();

    QString folder() const { return m_folder; }

private:
    KeyringSession() = default;
    bool start();

    QString m_folder;
    qint64 m_busPid = 0;
    qint64 m_keyringPid = 0;
};

} // namespace kestovane::test
