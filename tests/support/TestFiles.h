#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSize>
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

// The bytes of a PNG file of one colour.
inline QByteArray pngImage(Qt::GlobalColor color, QSize size = QSize(4, 4))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace kestovane::test
