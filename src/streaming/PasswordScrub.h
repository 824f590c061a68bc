#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kestovane {

// Takes the stream passwords out of a text an application keeps aside (a damaged profile list, a
// damaged preferences file, whatever its damage), read as text, not as JSON:
// - the value of every member whose key looks like a password ("password", and damaged spellings:
//   a key holding "pass", "pwd" or "secret", or within three letters' change of "password"), also
//   when a damage took its colon or put another character in its place,
// - the value at a profile's password place (the member between "name" and "port", the order the
//   profiles are stored in, or between "username" and "streamName"), whatever its key has become,
//   and every text standing as a value between those two keys (a key turned into a number, a
//   list or an object leaves its value there),
// - each known password wherever it still stands (quoted only, for one shorter than four letters).
// Members are found at any depth of JSON text within JSON text (the profile list inside the
// preferences file), also when one backslash of a key's quotes was lost, and a value cut short by
// the end of the text is emptied too. The scan is written by hand and linear in the text, so the
// whole text is covered whatever the lengths of its values. Pure; any thread.
struct PasswordScrub {
    static QString clean(const QString& text, const QStringList& knownPasswords = {});
    // The same over a file's bytes, which need not be UTF-8: every other byte stays as it was.
    static QByteArray clean(const QByteArray& bytes, const QStringList& knownPasswords = {});

    static bool isPasswordLikeKey(const QString& key);
};

} // namespace kestovane
