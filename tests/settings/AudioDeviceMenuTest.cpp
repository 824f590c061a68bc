// What the device pickers list and what the volume row shows, as tables.

#include "settings/AudioDeviceMenu.h"
#include "settings/VolumeRowText.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// Selections are matched against the id, while the name supplies the entry's text and its symbol.
AudioDeviceInfo output(const QString& id, const QString& name)
{
    AudioDeviceInfo device;
    device.uniqueId = id;
    device.name = name;
    device.channelCount = 2;
    return device;
}

TEST(AudioDeviceMenuTest, EntriesKeepAStoredDeviceThatIsGoneAndTagTheDefaultEmpty)
{
    const QList<AudioDeviceInfo> two{output("desk", "Desk Speakers"), output("phones", "Studio Headphones")};
    using Items = QList<AudioDeviceMenuItem>;
    // An item is given as text, symbol and tag. The default's tag is empty, the same as a
    // selection that names no device.
    const AudioDeviceMenuItem systemDefault{"System Default", {}, {}};
    const AudioDeviceMenuItem desk{"Desk Speakers", "hifispeaker", "desk"};
    const AudioDeviceMenuItem phones{"Studio Headphones", "headphones", "phones"};
    struct Case {
        const char* name;
        QString selection;
        QList<AudioDeviceInfo> devices;
        bool listed;
        Items items;
    };
    // A selection that is not among the devices gets a "Current device" entry right after the
    // default, so the picker still has an entry carrying the stored id. An empty selection counts
    // as listed even when there are no devices. A device without a name gets a placeholder text
    // and the fallback symbol.
    const Case cases[] = {
        {"empty selection", "", two, true, {systemDefault, desk, phones}},
        {"listed device", "phones", two, true, {systemDefault, desk, phones}},
        {"unplugged device", "usb_headset", two, false, {systemDefault, {"Current device", {}, "usb_headset"}, desk, phones}},
        {"no devices", "", {}, true, {systemDefault, {"No devices found", {}, {}}}},
        {"no devices, stored one", "desk", {}, false, {systemDefault, {"Current device", {}, "desk"}, {"No devices found", {}, {}}}},
        {"nameless device", "", {output("x", "")}, true, {systemDefault, {"<Unknown Device Name>", "hifispeaker.2", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AudioDeviceMenu::isListed(c.selection, c.devices), c.listed);
        EXPECT_EQ(AudioDeviceMenu::audioDeviceMenuItems(c.selection, c.devices), c.items);
    }
    // Once "System Default" is chosen, the unplugged entry is gone.
    EXPECT_EQ(AudioDeviceMenu::audioDeviceMenuItems(QString(), two), (Items{systemDefault, desk, phones}));
}

TEST(AudioDeviceMenuTest, SymbolFollowsTheFirstKeywordInTheName)
{
    // Case is ignored, and the order of the keyword checks decides, not the position in the name.
    // "Desk Display Speakers" has "Display" first and still gets the speaker symbol, and
    // "Bluetooth USB Adapter" goes by Bluetooth before USB. A name without a keyword, such as
    // "Interface 2x2", falls back to hifispeaker.2.
    const std::pair<const char*, const char*> cases[] = {
        {"External HEADPHONES", "headphones"},
        {"AirPods Pro", "headphones"},
        {"Desk Display Speakers", "hifispeaker"},
        {"Studio Monitor", "hifispeaker"},
        {"HDMI Output", "display"},
        {"Built-in Microphone", "macbook"},
        {"Bluetooth USB Adapter", "wave.3.right"},
        {"Scarlett USB", "cable.connector"},
        {"Interface 2x2", "hifispeaker.2"},
    };
    for (const auto& [name, symbol] : cases) {
        EXPECT_EQ(AudioDeviceMenu::audioDeviceSymbolName(name), symbol) << name;
    }
}

TEST(AudioDeviceMenuTest, VolumeSymbolAndReadoutFollowTheLevel)
{
    // The symbol changes at 1 and at 50, and the pairs sit on either side of those limits; 0.9
    // still counts as silent.
    const std::pair<double, const char*> symbols[] = {
        {0, "speaker"}, {0.9, "speaker"}, {1, "speaker.wave.1"}, {49, "speaker.wave.1"}, {50, "speaker.wave.3"}, {100, "speaker.wave.3"}};
    for (const auto& [percent, symbol] : symbols) {
        EXPECT_EQ(VolumeRowText::symbolName(percent), symbol) << percent;
    }
    // The readout cuts the fraction: rounding would turn 49.9 into 50%.
    EXPECT_EQ(VolumeRowText::readout(49.9), "49%");
    EXPECT_EQ(VolumeRowText::readout(100), "100%");
    EXPECT_EQ(VolumeRowText::readout(0.4), "0%");
}

} // namespace
} // namespace kestovane::test
