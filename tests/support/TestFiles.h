#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace kestovane::test {

// The whole file, or nothing when it cannot be read.
inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the file as it stands, creating its folder; fails the test when it cannot be opened.
inline void putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// The copies of `path` that loading moved aside.
inline QStringList filesMovedAside(const QString& path)
{
    const QFileInfo info(path);
    QStringList paths;
    for (const QString& name : info.dir().entryList({info.fileName() + QStringLiteral(".unreadable-*")}, QDir::Files)) {
        paths.append(info.dir().filePath(name));
    }
    return paths;
}

} // namespace kestovane::test
