#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace kestovane::test {

// The folder where view tests leave their screenshots: $KESTOVANE_TEST_OUTPUT, else
// "test-output" beside the test program.
inline QString screenshotFolder()
{
    const QString folder = qEnvironmentVariableIsSet("KESTOVANE_TEST_OUTPUT")
        ? qEnvironmentVariable("KESTOVANE_TEST_OUTPUT")
        : QCoreApplication::applicationDirPath() + QStringLiteral("/test-output");
    QDir().mkpath(folder);
    return folder;
}

// Grabs the widget as it is drawn now, saves it as "<name>.png" in the screenshot folder and
// returns the picture for pixel checks.
inline QImage saveScreenshot(QWidget& widget, const QString& name)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QString path = screenshotFolder() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(image.save(path)) << path.toStdString();
    return image;
}

// `color` laid at its own opacity over the opaque `background`.
inline QColor composited(const QColor& color, const QColor& background)
{
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
        float(color.greenF() * a + background.greenF() * (1 - a)), float(color.blueF() * a + background.blueF() * (1 - a)));
}

// Whether two colours agree to within `tolerance` per channel (0...255).
inline bool closeColours(const QColor& a, const QColor& b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace kestovane::test
