#pragma once

#include <QWidget>

namespace kestovane {

class UserDefaults;

// The settings window's Accessibility page: six switches with their help lines and the voice
// speed of the spoken announcements (160...320 wpm in steps of 5). Every control is bound to its
// preference and follows it; the announcer reads them at each announcement. Main thread only.
class AccessibilityPage final : public QWidget {
    Q_OBJECT
public:
    explicit AccessibilityPage(UserDefaults& defaults, QWidget* parent = nullptr);
};

} // namespace kestovane
