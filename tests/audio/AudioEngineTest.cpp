// The device pickers' lists: devices of each direction sorted by name, kept current as devices
// come and go on a private pulseaudio daemon.

#include "PulseDaemonFixture.h"

#include "audio/AudioEngine.h"

#include <QSignalSpy>

namespace kestovane::test {
namespace {

// Builds a list entry without a server. The defaults describe a stereo output, so a case spells
// out only what differs from that.
AudioDeviceInfo device(const QString& id, const QString& name, bool isInput = false, int channels = 2)
{
    AudioDeviceInfo info;
    info.uniqueId = id;
    info.name = name;
    info.isInput = isInput;
    info.channelCount = channels;
    return info;
}

// Ids are compared instead of names because several cases hold devices whose names are equal, and
// only the id shows which came first.
QStringList idsOf(const QList<AudioDeviceInfo>& devices)
{
    QStringList ids;
    for (const AudioDeviceInfo& info : devices) {
        ids << info.uniqueId;
    }
    return ids;
}

// Calls the static sort directly, so these cases need no daemon.
TEST(AudioEngineSorting, namesSortByCodePointsStablyAfterCanonicalNormalisation)
{
    struct Case {
        const char* what;
        QList<AudioDeviceInfo> devices;
        QStringList expected;
    };
    // In the first case "Zeta" comes before "alpha" because Z is U+005A and a is U+0061. In the
    // accent case U+0065 U+0301 and U+00E9 normalise to the same name, so those two tie and keep
    // their input order, while plain "Cafe" sorts ahead of both.
    const Case cases[] = {
        {"upper case before lower case, no locale",
            {device("z", "Zeta"), device("a", "alpha"), device("A", "Alpha"), device("b", "Beta")}, {"A", "b", "z", "a"}},
        {"equal names keep the server's order",
            {device("second", "USB Audio"), device("first", "USB Audio"), device("other", "Built-in")},
            {"other", "second", "first"}},
        {"composed and decomposed accents are the same name",
            {device("decomposed", QStringLiteral("Caf") + QChar(0x65) + QChar(0x301)),
                device("composed", QStringLiteral("Caf") + QChar(0xE9)), device("plain", "Cafe")},
            {"plain", "decomposed", "composed"}},
        {"a device with no channels in the direction is left out",
            {device("silent", "Silent", false, 0), device("mic", "Mic", true), device("out", "Out")}, {"out"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(idsOf(AudioEngine::devicesSortedByName(c.devices, false)), c.expected) << c.what;
    }
    // The same kind of list asked for the other direction: the flag selects inputs, and the output
    // drops out.
    EXPECT_EQ(idsOf(AudioEngine::devicesSortedByName({device("mic", "Mic", true), device("out", "Out")}, true)),
        QStringList{"mic"});
}

// Runs the engine against a real server with two sinks whose names sort the opposite way to the
// order in which they are loaded, so a list left in load order would fail.
class AudioEngineOnServer : public PulseDaemonTest {
protected:
    QList<PulseDaemon::Sink> initialSinks() const override
    {
        return {{QStringLiteral("main_sink"), QStringLiteral("Zeta Main")}, {QStringLiteral("cue_sink"), QStringLiteral("Alpha Cue")}};
    }
    // Points the engine at the fixture's private daemon, which keeps the machine's own devices out
    // of the exact list comparisons.
    AudioDevices::Options options() const
    {
        AudioDevices::Options options;
        options.serverAddress = daemon.address();
        return options;
    }
};

TEST_F(AudioEngineOnServer, listsTheServersDevicesByNameAndFollowsAPlugIn)
{
    AudioEngine engine(options());
    // The constructor returns before the server has answered, so both lists begin empty and the
    // test has to wait for them to fill.
    EXPECT_TRUE(engine.outputDevices().isEmpty());
    EXPECT_TRUE(engine.inputDevices().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return engine.outputDevices().size() == 2; }));
    EXPECT_EQ(idsOf(engine.outputDevices()), (QStringList{"cue_sink", "main_sink"}));
    EXPECT_EQ(engine.outputDevices().first().name, QStringLiteral("Alpha Cue"));
    EXPECT_TRUE(engine.inputDevices().isEmpty()) << "a sink's monitor is no input";

    // The spies are created after the first fill, so they count only the refreshes that the
    // plug-ins cause.
    QSignalSpy outputs(&engine, &AudioEngine::outputDevicesChanged);
    QSignalSpy inputs(&engine, &AudioEngine::inputDevicesChanged);
    daemon.loadNullSink({QStringLiteral("booth_sink"), QStringLiteral("Booth Speakers")});
    daemon.loadNullSource(QStringLiteral("booth_mic"), QStringLiteral("Booth Mic"));
    ASSERT_TRUE(waitUntil([&] { return engine.outputDevices().size() == 3 && engine.inputDevices().size() == 1; }));
    // "Booth Speakers" falls between "Alpha Cue" and "Zeta Main". Sorting by id would have put
    // booth_sink first, so this also shows that the name decides.
    EXPECT_EQ(idsOf(engine.outputDevices()), (QStringList{"cue_sink", "booth_sink", "main_sink"}));
    EXPECT_EQ(idsOf(engine.inputDevices()), QStringList{"booth_mic"});
    // Two devices were loaded, and their news may arrive in one refresh or in several, so only a
    // lower bound is fixed here.
    EXPECT_GE(outputs.count(), 1);
    EXPECT_EQ(outputs.count(), inputs.count()) << "both lists are assigned by every refresh";

    // A refresh that finds nothing new still assigns and announces both lists.
    outputs.clear();
    inputs.clear();
    engine.refreshDevices();
    processEvents();
    // An exact count is possible because the spies were cleared just before this single explicit
    // refresh.
    EXPECT_EQ(outputs.count(), 1);
    EXPECT_EQ(inputs.count(), 1);
    EXPECT_EQ(engine.outputDevices().size(), 3);
}

} // namespace
} // namespace kestovane::test
