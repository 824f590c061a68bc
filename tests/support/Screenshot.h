#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kestovane::test {

// The folder where view tests leave their screenshots: "screenshots" beside the test program.
inline QString screenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

// Grabs the widget, saves it as "<name>.png" in the screenshot folder and gives the image back
// for pixel checks.
inline QImage saveScreenshot(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage();
    image.save(screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace kestovane::test
