// The version line and the built-in release notes.

#include "settings/ChangelogEntry.h"

#include <gtest/gtest.h>

namespace kestovane::test {
namespace {

// One test runs the version line over pairs of short version and build, then checks the line made
// without arguments against the version macro. The other walks the built-in list once, gathering
// versions and dates while it searches the change lines for unwanted words. The two meet at the
// list's first entry, whose version must equal the macro.
TEST(AppVersionText, IsMadeFromTheShortVersionAndTheBuild)
{
    // Both parts are trimmed before they are judged empty: three spaces with "42" give "Build 42",
    // and a build of space and tab leaves out the brackets.
    const struct {
        const char* shortVersion;
        const char* build;
        const char* expected;
    } cases[] = {
        {"1.2.6", "42", "Version 1.2.6 (42)"},
        {"   ", "42", "Build 42"},
        {"1.2.6", "", "Version 1.2.6"},
        {" 1.2.6\n", " \t", "Version 1.2.6"},
        {"", "", "Version unavailable"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appVersionText(c.shortVersion, c.build), c.expected) << c.shortVersion << "|" << c.build;
    }
    // Just the start is compared, since a build number may follow. The macro must be a string
    // literal to join the text before it.
    EXPECT_TRUE(appVersionText().startsWith(QStringLiteral("Version " KESTOVANE_VERSION))) << "this build's line";
    // About and the changelog name one version: the build's is the changelog's current entry.
    EXPECT_EQ(builtInChangelog().first().version, QStringLiteral(KESTOVANE_VERSION));
}

TEST(BuiltInChangelog, HoldsTheFourteenEntriesInOrderWithoutMacOnlyLines)
{
    const QList<ChangelogEntry>& entries = builtInChangelog();
    QStringList versions;
    QStringList currentBuilds;
    for (const ChangelogEntry& entry : entries) {
        versions.append(entry.version);
        if (entry.date == QStringLiteral("Current Build")) {
            currentBuilds.append(entry.version);
        }
        EXPECT_FALSE(entry.changes.isEmpty()) << entry.version.toStdString();
        for (const QString& line : entry.changes) {
            // The comparison is case sensitive, so "macOS" needs its own entry beside "Mac ". The
            // space after "Mac" spares words such as "Machine".
            for (const char* macOnly : {"macOS", "Mac ", "AVCapture", "AVAudioConverter", "CoreAudio", "Sparkle",
                     "entitlement", "Privacy & Security", "Command-"}) {
                EXPECT_FALSE(line.contains(QLatin1String(macOnly))) << line.toStdString();
            }
        }
    }
    EXPECT_EQ(versions, (QStringList{"1.2.6", "1.2.5", "1.1.0", "1.0.7", "1.0.6", "1.0.4", "1.0.3", "1.0.2", "1.0.1",
                            "1.0", "0.5", "0.1.2", "0.1.1", "0.1.0"}));
    // The "Current Build" date is not unique to the newest release; 0.5 carries it too.
    EXPECT_EQ(currentBuilds, (QStringList{"1.2.6", "0.5"}));
    EXPECT_EQ(entries.first().changes.size(), 4);
    EXPECT_EQ(entries.first().changes.first(),
        "Fixed aircheck recording so it writes the same final on-air mix used by broadcast and Hear On-Air.");
    EXPECT_EQ(entries.at(2).changes.size(), 3) << "1.1.0";
    EXPECT_EQ(entries.at(4).changes.at(2), "Added Ctrl+/ to play when stopped or advance when already playing.");
    EXPECT_EQ(entries.last().changes.last(), "Rules, routing, and core settings.");
    EXPECT_EQ(&builtInChangelog(), &entries) << "made once and shared";
}

} // namespace
} // namespace kestovane::test
