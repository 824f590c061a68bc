#pragma once

#include "platform/views/NamedColor.h"

#include <QFont>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace kestovane {

class RoundedPanel;
class UserDefaults;

// The rows every settings page is built from: the card header, the card surface, the toggle and
// stepper lines bound to a preference, the path and folder rows and the progress lines. Each
// builder takes plain values (or a preference key it binds to) and keeps no state of its own.
// Texts from outside (paths) are plain text. Main thread.
namespace SettingsRows {

QFont fontOf(double size, QFont::Weight weight = QFont::Normal);
void colorText(QWidget* label, NamedColor color);
QLabel* textLabel(const QString& text, const QFont& font, NamedColor color);
QLabel* symbolLabel(const QString& symbol, int points, NamedColor color, int width = 0);

// A small symbol and a bold title in the secondary colour, heading a page or a card.
QWidget* cardHeader(const QString& symbol, const QString& title);
// A card: the panel colour, rounded corners and a faint outline.
RoundedPanel* cardSurface(double radius = 12);
// The column of a page: 24 of padding on every side, 18 between its children.
QVBoxLayout* pageColumn(QWidget* page);
// A card surface holding a column with 14 of padding and `spacing` between its rows.
RoundedPanel* card(QVBoxLayout*& content, int spacing = 12);

// A switch bound to a Bool preference, with its help text under it.
QWidget* toggleRow(UserDefaults& defaults, const QString& key, const QString& title, const QString& help);
// "Window" and a 0...240 minutes stepper bound to an Integer preference, greyed out while the Bool
// preference `enabledKey` is off.
QWidget* minutesStepperRow(UserDefaults& defaults, const QString& minutesKey, const QString& enabledKey);
// "12 min"; a negative value shows as 0.
QString minutesText(qint64 minutes);
// Label, a path cut short in the middle, and "Choose...".
QWidget* pathChooserRow(const QString& label, const QString& path, std::function<void()> choose);
// A list title and an "Add folder" button.
QWidget* folderListHeader(const QString& title, std::function<void()> add);
// A folder's full path (cut short in the middle) and a "Remove <name>" button.
QWidget* folderRow(const QUrl& folder, std::function<void(const QUrl&)> remove);
QString removeFolderLabel(const QUrl& folder);
// Label and the fraction as a whole percentage ("46%").
QWidget* percentRow(const QString& label, double fraction);
QString percentText(double fraction);
// Label and "done / total".
QWidget* countRow(const QString& label, qint64 done, qint64 total);
QString countText(qint64 done, qint64 total);
// "version • date".
QString changelogVersionText(const QString& version, const QString& date);
// A small dot and one line of plain text, wrapped (inside a word too when it is wider than the
// row); with `showAll`, a "Show All" link under the text runs it.
QWidget* bulletRow(const QString& text, std::function<void()> showAll = {});
// A link-like button that runs `action`.
QWidget* linkButton(const QString& title, std::function<void()> action);
// A checkbox bound to a Bool preference.
QWidget* checkboxToggle(UserDefaults& defaults, const QString& key, const QString& title);
// A title and the stored value rounded to a whole number with its unit ("245 pt"), over a slider
// bound to a Double preference that moves in whole steps of `step` from `minimum` to `maximum`.
QWidget* sliderRow(UserDefaults& defaults, const QString& key, const QString& title, const QFont& titleFont,
    double minimum, double maximum, double step, const QString& unit);
QString roundedValueText(double value, const QString& unit);
// The Display page's row widths: 220...420 pt in steps of 10.
QWidget* appearanceSliderRow(UserDefaults& defaults, const QString& key, const QString& title);
// A title and a colour well (no alpha) bound to a "#RRGGBB" preference with its default.
QWidget* appearanceColorRow(UserDefaults& defaults, const QString& key, const QString& title, const QString& defaultHex);

} // namespace SettingsRows

} // namespace kestovane
