// The Display page: the waveform switch, the log side, the two row widths and the accent colours,
// each bound to its preference.

#include "Screenshot.h"
#include "TestHome.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/ColorWellButton.h"
#include "settings/views/DisplayPage.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSlider>

namespace kestovane::test {
namespace {

// The page is built on the standard defaults, and its controls are found by the names a user sees
// or hears. The tests work in both directions: they operate a control and read its key, or write a
// key and read the control. No events are processed in between, so the page has to follow a
// changed value at once.
class DisplayPageTest : public KestovaneTest {
protected:
    // The first widget of the type whose accessible name or text matches is returned. A widget
    // without a text property yields an empty string there, so an empty name would match it. A
    // missing name records a failure before null is returned.
    template<class Widget>
    Widget* named(const QString& name) const
    {
        for (Widget* candidate : page.findChildren<Widget*>()) {
            if (candidate->accessibleName() == name || candidate->property("text").toString() == name) {
                return candidate;
            }
        }
        ADD_FAILURE() << "nothing named " << name.toStdString();
        return nullptr;
    }
    QColor well(const QString& title) const { return named<ColorWellButton>(title)->color(); }
    // The labels come in findChildren order, which the tests take to be the music width first and
    // the imaging width last.
    QStringList valueTexts() const
    {
        QStringList texts;
        for (QLabel* label : page.findChildren<QLabel*>()) {
            if (label->text().endsWith(QStringLiteral(" pt"))) {
                texts.append(label->text());
            }
        }
        return texts;
    }

    // Members are initialised in the order they are declared, so this reference has to stand
    // before the page that uses it.
    UserDefaults& defaults = UserDefaults::standard();
    DisplayPage page{defaults};
};

TEST_F(DisplayPageTest, WithNothingStoredShowsTheDeclaredLook)
{
    EXPECT_EQ(well("Waveform / progress").name(QColor::HexRgb).toUpper(), "#0A84FF");
    EXPECT_EQ(well("Preview badges").name(QColor::HexRgb).toUpper(), "#0A84FF");
    EXPECT_EQ(well("Current track highlight").name(QColor::HexRgb).toUpper(), "#0A84FF");
    EXPECT_EQ(well("Segue accent").name(QColor::HexRgb).toUpper(), "#FF9F0A");
    EXPECT_EQ(valueTexts(), (QStringList{"280 pt", "280 pt"}));
    EXPECT_TRUE(named<QCheckBox>("Show waveform for currently playing track")->isChecked());
    EXPECT_TRUE(page.leftButton()->isChecked());
    EXPECT_FALSE(page.rightButton()->isChecked());
    page.resize(640, 720);
    saveScreenshot(page, QStringLiteral("settings-display"));
}

TEST_F(DisplayPageTest, TheControlsWriteTheirKeys)
{
    page.rightButton()->click();
    EXPECT_EQ(defaults.stringForKey("appearancePlayoutLogSide"), "right");
    page.leftButton()->click();
    EXPECT_EQ(defaults.stringForKey("appearancePlayoutLogSide"), "left");
    named<QCheckBox>("Show waveform for currently playing track")->click();
    EXPECT_FALSE(defaults.boolForKey("appearanceShowWaveform"));

    QSlider& music = *named<QSlider>("Music library row width");
    // The steps add up from the default of 280, ten points a step. Twenty down stops at 220, three
    // up gives 250, forty up stops at 420 and one down gives 410.
    const struct {
        int steps;
        double stored;
        const char* text;
    } cases[] = {{-20, 220, "220 pt"}, {3, 250, "250 pt"}, {40, 420, "420 pt"}, {-1, 410, "410 pt"}};
    for (const auto& c : cases) {
        music.setValue(music.value() + c.steps);
        EXPECT_EQ(defaults.doubleForKey("appearanceMusicLibraryRowWidth"), c.stored) << c.steps;
        EXPECT_EQ(valueTexts().first(), c.text);
    }
    // This value lies between steps: the label rounds it to 245, while the slider, counting tens
    // from 220, is at 2.46 and settles on 2.
    defaults.setDouble("appearanceImagingLibraryRowWidth", 244.6);
    EXPECT_EQ(valueTexts().last(), "245 pt") << "a value written elsewhere shows rounded";
    EXPECT_EQ(named<QSlider>("Imaging library row width")->value(), 2) << "the slider stands on the nearest step";
}

TEST_F(DisplayPageTest, AccentColoursAreReadLeniently)
{
    // Text that is no colour falls back to the default, and the leading # may be missing. With
    // eight digits the alpha comes last, so "#FF800080" is orange with alpha 0x80; Qt's own
    // reading of eight digits would take the alpha first.
    const struct {
        const char* stored;
        QColor shown;
    } cases[] = {
        {"zz", QColor(0x0A, 0x84, 0xFF)},
        {"#ff8000", QColor(0xFF, 0x80, 0x00)},
        {"FF8000", QColor(0xFF, 0x80, 0x00)},
        {"#FF800080", QColor(0xFF, 0x80, 0x00, 0x80)},
    };
    for (const auto& c : cases) {
        defaults.setString("appearanceWaveformColorHex", c.stored);
        EXPECT_EQ(well("Waveform / progress").rgba(), c.shown.rgba()) << c.stored;
        EXPECT_EQ(defaults.stringForKey("appearanceWaveformColorHex"), c.stored) << "reading writes nothing";
    }
    // The signal is emitted directly, so no colour dialog opens. The alpha of 0x40 is dropped on
    // storing, which is why the well then reads 255.
    emit named<ColorWellButton>("Waveform / progress")->colorChosen(QColor(0x12, 0xAB, 0xCD, 0x40));
    EXPECT_EQ(defaults.stringForKey("appearanceWaveformColorHex"), "#12ABCD") << "six digits, no alpha";
    EXPECT_EQ(well("Waveform / progress").alpha(), 255);
    emit named<ColorWellButton>("Segue accent")->colorChosen(QColor());
    EXPECT_EQ(defaults.stringForKey("appearanceSegueAccentColorHex"), "#FF9F0A") << "an invalid pick stores the default";
}

} // namespace
} // namespace kestovane::test
