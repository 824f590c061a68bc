#pragma once

#include "TestHome.h"

#include "app/views/MainWindow.h"
#include "app/views/SettingsWindow.h"
#include "settings/views/SettingsClickableRow.h"
#include "settings/views/SettingsSidebar.h"
#include "settings/views/SettingsView.h"

#include <QApplication>
#include <QTest>

namespace kestovane::test {

// Shows the main window as the operator finds it, presses Ctrl+, in it and gives the settings
// window that opened, or null when none did.
inline SettingsWindow* openSettingsWithShortcut(MainWindow& window)
{
    window.resize(1200, 800);
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) {
        return nullptr;
    }
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    processEvents();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* settings = qobject_cast<SettingsWindow*>(top); settings && settings->isVisible()) {
            settings->resize(1100, 800);
            return settings;
        }
    }
    return nullptr;
}

// Clicks the page's row in the sidebar and gives the page the window made for it.
inline QWidget* openSettingsPage(SettingsWindow& settings, SettingsSection section)
{
    QTest::mouseClick(settings.settingsView().sidebar().rowFor(section), Qt::LeftButton);
    processEvents();
    return settings.settingsView().pageFor(section);
}

} // namespace kestovane::test
