#pragma once

#include <QMainWindow>

namespace kestovane {

// The main window of the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
};

} // namespace kestovane
