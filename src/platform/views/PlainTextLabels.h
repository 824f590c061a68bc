#pragma once

#include <QObject>

class QApplication;

namespace kestovane {

// Every label of the application shows its text as written. Labels carry tags, file and folder
// names, and a label left to guess would draw a title such as "<b>Bold</b> Song" in bold or make
// a link live. Installed once on the application, it sets each label that still guesses to plain
// text before it is first shown; a label set to rich text on purpose keeps it.
class PlainTextLabels final : public QObject {
    Q_OBJECT
public:
    static void install(QApplication& application);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
};

} // namespace kestovane
