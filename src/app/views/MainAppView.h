#pragma once

#include <QWidget>

namespace kestovane {

class KestovaneApp;

// The main window's content once start-up has finished.
class MainAppView : public QWidget {
    Q_OBJECT
public:
    explicit MainAppView(KestovaneApp& app, QWidget* parent = nullptr);
};

} // namespace kestovane
