/*
 * Builds the rows, labels and cards of the settings pages, along with the fonts and texts they
 * use. Rows tied to a preference work in both directions: a user's change is written to
 * UserDefaults, and an observer of the key reads the value back into the control. Most of these
 * controls block their signals while they are being filled, so that reading does not cause another
 * write. The defaults are captured by reference and have to outlive the rows, while keys and
 * callbacks are copied. Rows come back without a parent and belong to the layout they are added
 * to.
 */
#include "settings/views/SettingsRows.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/ColorWellButton.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "platform/views/WrappingTextLabel.h"
#include "settings/HexColorSetting.h"
#include "settings/SettingsPreferenceKeys.h"
#include "settings/views/SettingsCard.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane::SettingsRows {

namespace {

// The stepper's upper end; a larger stored value is shown as 240.
constexpr int kMaximumMinutes = 240;

using SettingsCard::row;

// Cutting in the middle keeps both ends of a long path readable, and with them the folder's own
// name.
ElidedLabel* middleElided(const QString& text, double points, NamedColor color)
{
    auto* label = new ElidedLabel(text);
    label->setElideMode(Qt::ElideMiddle);
    label->setFont(fontOf(points));
    colorText(label, color);
    return label;
}

QPushButton* smallSymbolButton(const QString& symbol, const QString& accessibleName)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel), QSize(12, 12)), QString());
    // The button has no text, so this name is all that tells a screen reader, or a user through
    // the tooltip, what it does.
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    return button;
}

} // namespace

QFont fontOf(double size, QFont::Weight weight)
{
    // The settings' sizes are in the type scale's pixels, like every other view's.
    QFont font;
    // Rounds to the nearest whole pixel and never goes below 1, since Qt does not accept a pixel
    // size of 0: 12.4 gives 12, and 0.2 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight);
    return font;
}

void colorText(QWidget* label, NamedColor color)
{
    // Without a colour group setColor covers the disabled state too, unlike
    // SettingsCard::tintEnabled: the text keeps this colour when its widget is disabled.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, namedColor(color));
    palette.setColor(QPalette::Text, namedColor(color));
    label->setPalette(palette);
}

QLabel* textLabel(const QString& text, const QFont& font, NamedColor color)
{
    auto* label = new QLabel(text);
    // By default a QLabel guesses whether its text is rich text; with this, a title or path
    // containing tags is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    colorText(label, color);
    return label;
}

QLabel* symbolLabel(const QString& symbol, int points, NamedColor color, int width)
{
    auto* label = new QLabel;
    label->setPixmap(SymbolIcons::pixmap(symbol, QSize(points, points), namedColor(color)));
    label->setAlignment(Qt::AlignCenter);
    // A width of 0 or less leaves the label at the size of its symbol.
    if (width > 0) {
        label->setFixedWidth(width);
    }
    return label;
}

QWidget* cardHeader(const QString& symbol, const QString& title)
{
    QHBoxLayout* layout = nullptr;
    QWidget* header = row(7, layout);
    layout->addWidget(symbolLabel(symbol, 12, NamedColor::secondaryLabel));
    layout->addWidget(textLabel(title, fontOf(12, QFont::Bold), NamedColor::secondaryLabel));
    layout->addStretch(1);
    return header;
}

// Returns the bare panel without a layout, so that each caller can install its own, as card() and
// SettingsCard::make() do.
RoundedPanel* cardSurface(double radius)
{
    auto* panel = new RoundedPanel(namedColor(NamedColor::panelBackground), radius);
    panel->setOutline(namedColor(NamedColor::white, 0.08));
    return panel;
}

QVBoxLayout* pageColumn(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    return column;
}

// Like SettingsCard::make(), but without a header and with the spacing left to the caller, who
// gets the column through content.
RoundedPanel* card(QVBoxLayout*& content, int spacing)
{
    RoundedPanel* surface = cardSurface(12);
    content = new QVBoxLayout(surface);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(spacing);
    return surface;
}

// A switch bound to a boolean key, with its title beside it and a wrapped help text below.
QWidget* toggleRow(UserDefaults& defaults, const QString& key, const QString& title, const QString& help)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QHBoxLayout* line = nullptr;
    QWidget* top = row(8, line);
    auto* toggle = new SwitchToggle;
    // Set before the connection is made, so building the row writes nothing to the defaults.
    toggle->setChecked(SettingsPreferenceKeys::boolValue(defaults, key));
    toggle->setAccessibleName(title);
    line->addWidget(toggle);
    line->addWidget(textLabel(title, fontOf(12, QFont::Medium), NamedColor::primaryLabel));
    line->addStretch(1);
    column->addWidget(top);
    QLabel* helpText = textLabel(help, fontOf(10), NamedColor::secondaryLabel);
    helpText->setWordWrap(true);
    helpText->setContentsMargins(22, 0, 0, 0);
    column->addWidget(helpText);
    // This is the user's side of the binding; the observer below is the other.
    QObject::connect(toggle, &QAbstractButton::toggled, widget, [&defaults, key](bool on) { defaults.setBool(key, on); });
    defaults.observe(key, toggle, [&defaults, key, toggle] {
        // Without the blocker a value changed elsewhere would be written straight back by the
        // handler above.
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(SettingsPreferenceKeys::boolValue(defaults, key));
    });
    return widget;
}

QString minutesText(qint64 minutes)
{
    // A negative number is shown as "0 min".
    return QString::number(std::max<qint64>(minutes, 0)) + QStringLiteral(" min");
}

QWidget* minutesStepperRow(UserDefaults& defaults, const QString& minutesKey, const QString& enabledKey)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    QLabel* label = textLabel(QStringLiteral("Window"), fontOf(12), NamedColor::secondaryLabel);
    // A 55-wide column, wider where the font needs it: the label is never cut.
    label->setFixedWidth(std::max(55, label->sizeHint().width()));
    layout->addWidget(label);
    auto* stepper = new QSpinBox;
    stepper->setRange(0, kMaximumMinutes);
    stepper->setSingleStep(1);
    stepper->setSuffix(QStringLiteral(" min"));
    QFont mono = fontOf(12);
    mono.setStyleHint(QFont::Monospace);
    // Takes over only the family names, so the size set by fontOf stays.
    mono.setFamilies(TypeScale::fixedWidthFont().families());
    stepper->setFont(mono);
    stepper->setAccessibleName(QStringLiteral("Window"));
    layout->addWidget(stepper);
    layout->addStretch(1);
    // Serves as first fill and as observer of both keys, so the value and the enabled state are
    // brought up to date together.
    const auto show = [&defaults, minutesKey, enabledKey, stepper] {
        const QSignalBlocker blocker(stepper);
        // Clamped as a 64-bit number before the cast, so a huge value cannot overflow int. A
        // stored 500 appears as 240 but stays 500 in the defaults until the user changes the
        // stepper, as the signals are blocked.
        stepper->setValue(int(std::clamp<qint64>(SettingsPreferenceKeys::integerValue(defaults, minutesKey), 0, kMaximumMinutes)));
        stepper->setEnabled(SettingsPreferenceKeys::boolValue(defaults, enabledKey));
    };
    // Runs before valueChanged is connected, so the first fill cannot reach the defaults either.
    show();
    QObject::connect(stepper, &QSpinBox::valueChanged, widget, [&defaults, minutesKey](int value) {
        defaults.setInteger(minutesKey, value);
    });
    defaults.observe(minutesKey, stepper, show);
    // Watching the second key lets the stepper be enabled or disabled as soon as the related
    // switch changes.
    defaults.observe(enabledKey, stepper, show);
    return widget;
}

// The path is a fixed text with no handle given back, so showing another path takes a new row.
QWidget* pathChooserRow(const QString& label, const QString& path, std::function<void()> choose)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    QLabel* title = textLabel(label, fontOf(12, QFont::Medium), NamedColor::secondaryLabel);
    title->setFixedWidth(50);
    layout->addWidget(title);
    layout->addWidget(middleElided(path, 12, NamedColor::primaryLabel), 1);
    auto* button = new QPushButton(QStringLiteral("Choose..."));
    button->setFont(fontOf(12));
    // The callback is copied into the connection and may be empty, in which case the click does
    // nothing.
    QObject::connect(button, &QPushButton::clicked, widget, [choose] {
        if (choose) {
            choose();
        }
    });
    layout->addWidget(button);
    return widget;
}

QWidget* folderListHeader(const QString& title, std::function<void()> add)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    layout->addWidget(textLabel(title, fontOf(12, QFont::Medium), NamedColor::secondaryLabel));
    layout->addStretch(1);
    QPushButton* button = smallSymbolButton(QStringLiteral("plus"), QStringLiteral("Add folder"));
    // An empty callback is accepted here too and leaves the button without effect.
    QObject::connect(button, &QPushButton::clicked, widget, [add] {
        if (add) {
            add();
        }
    });
    layout->addWidget(button);
    return widget;
}

QString removeFolderLabel(const QUrl& folder)
{
    // Names just the last part of the path: /music/jingles gives "Remove jingles".
    return QStringLiteral("Remove ") + QFileInfo(folder.toLocalFile()).fileName();
}

QWidget* folderRow(const QUrl& folder, std::function<void(const QUrl&)> remove)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(10, layout);
    // Replaces the zero margins of row() with 4 px above and below, which sets the folders of a
    // list apart.
    layout->setContentsMargins(0, 4, 0, 4);
    layout->addWidget(symbolLabel(QStringLiteral("folder.fill"), 13, NamedColor::accent));
    layout->addWidget(middleElided(folder.toLocalFile(), 12, NamedColor::primaryLabel), 1);
    QPushButton* button = smallSymbolButton(QStringLiteral("minus"), removeFolderLabel(folder));
    // Holds its own copy of the folder, so the click passes the right one even after the caller's
    // list has changed.
    QObject::connect(button, &QPushButton::clicked, widget, [remove, folder] {
        if (remove) {
            remove(folder);
        }
    });
    layout->addWidget(button);
    return widget;
}

QString percentText(double fraction)
{
    // Rounds to whole percent and does not limit the range: 0.256 gives "26%", 1.2 gives "120%".
    return QString::asprintf("%.0f%%", fraction * 100.0);
}

QWidget* percentRow(const QString& label, double fraction)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    layout->addWidget(textLabel(label, fontOf(10), NamedColor::secondaryLabel));
    layout->addStretch(1);
    layout->addWidget(textLabel(percentText(fraction), fontOf(10), NamedColor::secondaryLabel));
    return widget;
}

QString countText(qint64 done, qint64 total)
{
    return QString::number(done) + QStringLiteral(" / ") + QString::number(total);
}

QWidget* countRow(const QString& label, qint64 done, qint64 total)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    // The label has the stretch and is cut when space is short, while the count beside it is a
    // plain label that is not elided.
    layout->addWidget(middleElided(label, 9, NamedColor::secondaryLabel), 1);
    layout->addWidget(textLabel(countText(done, total), fontOf(9), NamedColor::secondaryLabel));
    return widget;
}

QString changelogVersionText(const QString& version, const QString& date)
{
    return version + QStringLiteral(" • ") + date;
}

QWidget* bulletRow(const QString& text, std::function<void()> showAll)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    layout->setAlignment(Qt::AlignTop);
    QLabel* dot = symbolLabel(QStringLiteral("circle.fill"), 5, NamedColor::secondaryLabel);
    // Lowers the small dot from the top edge towards the middle of the first line of text; the top
    // alignment keeps it there when the text wraps.
    dot->setContentsMargins(0, 6, 0, 0);
    layout->addWidget(dot, 0, Qt::AlignTop);
    // Wraps inside a word that is wider than the row, so no line of the web service's text can
    // widen the page.
    auto* line = new WrappingTextLabel;
    line->setFont(fontOf(12));
    line->setTextColor(namedColor(NamedColor::primaryLabel));
    line->setText(text);
    // Without a callback the text goes straight into the row, and no link is made. Otherwise text
    // and link share a column, which keeps the link lined up with the text and not with the dot.
    if (!showAll) {
        layout->addWidget(line, 1);
        return widget;
    }
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(line);
    // Moved because this is its last use; the test above has made sure that it holds a function,
    // which linkButton() needs.
    column->addWidget(linkButton(QStringLiteral("Show All"), std::move(showAll)), 0, Qt::AlignLeft);
    layout->addLayout(column, 1);
    return widget;
}

QWidget* linkButton(const QString& title, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(fontOf(11, QFont::Medium));
    // The colour is written into the style sheet as #rrggbb when the button is built, without its
    // alpha.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }")
                              .arg(namedColor(NamedColor::accent).name()));
    // The action is connected as it is, with no test for an empty one as in the rows above, so
    // callers have to pass a real function.
    QObject::connect(button, &QPushButton::clicked, button, std::move(action));
    return button;
}

// The same two-way binding as in toggleRow(), with a plain checkbox that carries its own title and
// no help text.
QWidget* checkboxToggle(UserDefaults& defaults, const QString& key, const QString& title)
{
    auto* box = new QCheckBox(title);
    box->setFont(fontOf(13));
    box->setChecked(SettingsPreferenceKeys::boolValue(defaults, key));
    QObject::connect(box, &QCheckBox::toggled, box, [&defaults, key](bool on) { defaults.setBool(key, on); });
    defaults.observe(key, box, [&defaults, key, box] {
        // Keeps the value read back from being stored a second time.
        const QSignalBlocker blocker(box);
        box->setChecked(SettingsPreferenceKeys::boolValue(defaults, key));
    });
    return box;
}

QString roundedValueText(double value, const QString& unit)
{
    // Rounds halves away from zero and adds the unit unchanged, so the unit brings its own space:
    // 269.5 with " pt" gives "270 pt".
    return QString::number(std::llround(value)) + unit;
}

// A slider bound to a number, with its value written at the right of the title. The step must be
// above 0 and the maximum not below the minimum, as both go into the number of positions.
QWidget* sliderRow(UserDefaults& defaults, const QString& key, const QString& title, const QFont& titleFont,
    double minimum, double maximum, double step, const QString& unit)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QHBoxLayout* line = nullptr;
    QWidget* top = row(8, line);
    line->addWidget(textLabel(title, titleFont, NamedColor::primaryLabel));
    line->addStretch(1);
    QLabel* valueText = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), nullptr);
    line->addWidget(valueText);
    column->addWidget(top);
    // The slider counts whole steps from the minimum, so it can only stop on the grid.
    auto* slider = new QSlider(Qt::Horizontal);
    // From 220 to 420 in steps of 10 there are 20 steps, so the slider has the positions 0 to 20.
    const int steps = int(std::lround((maximum - minimum) / step));
    slider->setRange(0, steps);
    slider->setSingleStep(1);
    // Paging moves by one step as well, in place of Qt's default of 10 positions.
    slider->setPageStep(1);
    slider->setAccessibleName(title);
    column->addWidget(slider);
    const auto show = [&defaults, key, minimum, step, steps, unit, slider, valueText] {
        const double value = SettingsPreferenceKeys::doubleValue(defaults, key);
        const QSignalBlocker blocker(slider);
        // A stored 273 with minimum 220 and step 10 gives 5.3 and so position 5; a stored 500
        // gives 28, held at 20. Neither is written back, as the signals are blocked.
        slider->setValue(std::clamp(int(std::lround((value - minimum) / step)), 0, steps));
        // Made from the stored value and not from the position, so 273 is shown as 273 although
        // the slider stands at 270.
        valueText->setText(roundedValueText(value, unit));
    };
    show();
    QObject::connect(slider, &QSlider::valueChanged, widget, [&defaults, key, minimum, step](int position) {
        // Position 5 stores 220 + 5 * 10 = 270. The text is not touched here; it is renewed by
        // show(), through the observer of the key.
        defaults.setDouble(key, minimum + position * step);
    });
    defaults.observe(key, slider, show);
    return widget;
}

QWidget* appearanceSliderRow(UserDefaults& defaults, const QString& key, const QString& title)
{
    return sliderRow(defaults, key, title, fontOf(13), 220, 420, 10, QStringLiteral(" pt"));
}

QWidget* appearanceColorRow(UserDefaults& defaults, const QString& key, const QString& title, const QString& defaultHex)
{
    QHBoxLayout* layout = nullptr;
    QWidget* widget = row(8, layout);
    layout->addWidget(textLabel(title, fontOf(13), NamedColor::primaryLabel));
    layout->addStretch(1);
    auto* well = new ColorWellButton(title);
    layout->addWidget(well);
    // Reading and storing are given the same default, so the colour shown for an unset key is also
    // the one a chosen colour is stored against.
    const auto show = [&defaults, key, defaultHex, well] {
        well->setColor(HexColorSetting::storedHexColor(defaults, key, defaultHex));
    };
    show();
    QObject::connect(well, &ColorWellButton::colorChosen, widget, [&defaults, key, defaultHex](const QColor& color) {
        HexColorSetting::storeHexColor(defaults, color, key, defaultHex);
    });
    // Brings the well up to date when the key changes from elsewhere.
    defaults.observe(key, well, show);
    return widget;
}

} // namespace kestovane::SettingsRows
