/*
 * Checks how NotificationCenter delivers a post: to observers of that name, in the order they
 * registered, filtered by sender if asked, and on the main thread. Many tests change the set of
 * observers or destroy an owner, filter or sender before or during a post, and then compare the
 * log of who was called. A post from a worker waits until the main thread handles its events. The
 * last tests check the notification names and the user info map for a missing media file.
 */
#include "TestHome.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/SerialQueue.h"

#include <QSet>
#include <QStringList>

#include <memory>

using namespace kestovane;

namespace {

// Records which observer heard what, in delivery order.
struct Log {
    QStringList entries;
    // Observer "first" hearing Kestovane.Test adds "first<Kestovane.Test". The handler holds a
    // pointer to this Log, which must therefore still exist whenever a post reaches it.
    std::function<void(const Notification&)> recorder(const QString& who)
    {
        return [this, who](const Notification& n) { entries << who + QLatin1Char('<') + n.name(); };
    }
};

const QString kName = QStringLiteral("Kestovane.Test");
const QString kOther = QStringLiteral("Kestovane.Other");

} // namespace

TEST(NotificationCenterTest, DeliversNameObjectAndUserInfoToObserversOfThatNameInRegistrationOrder)
{
    NotificationCenter center;
    QObject owner;
    QObject sender;
    Log log;
    QObject* seenObject = nullptr;
    QVariantMap seenInfo;
    center.observe(kName, &owner, log.recorder(QStringLiteral("first")));
    center.observe(kOther, &owner, log.recorder(QStringLiteral("other")));
    center.observe(kName, &owner, [&](const Notification& n) {
        seenObject = n.object();
        seenInfo = n.userInfo();
        log.entries << QStringLiteral("second<") + n.name();
    });

    center.post(kName, &sender, {{QStringLiteral("title"), QStringLiteral("Song")}});

    EXPECT_EQ(log.entries, QStringList({QStringLiteral("first<Kestovane.Test"), QStringLiteral("second<Kestovane.Test")}));
    EXPECT_EQ(seenObject, &sender);
    EXPECT_EQ(seenInfo.value(QStringLiteral("title")).toString(), QStringLiteral("Song"));
}

TEST(NotificationCenterTest, SenderFilterPassesOnlyPostsCarryingThatVeryObject)
{
    QObject settings;
    QObject otherSettings;
    struct Case {
        const char* label;
        const QObject* filter;
        QObject* postedObject;
        bool delivered;
    };
    // A null filter lets everything through, with or without an object. A set filter compares
    // identity, so a post without an object does not pass it.
    const Case cases[] = {
        {"no filter, object", nullptr, &settings, true},
        {"no filter, no object", nullptr, nullptr, true},
        {"filter, same object", &settings, &settings, true},
        {"filter, another object", &settings, &otherSettings, false},
        {"filter, no object", &settings, nullptr, false},
    };
    for (const Case& c : cases) {
        // A new center for each case keeps observers of earlier cases from adding to the count.
        NotificationCenter center;
        QObject owner;
        int calls = 0;
        center.observe(kName, &owner, [&](const Notification&) { ++calls; }, c.filter);
        center.post(kName, c.postedObject);
        EXPECT_EQ(calls, c.delivered ? 1 : 0) << c.label;
    }
}

TEST(NotificationCenterTest, FilterOnADestroyedObjectPassesNothingEvenAtItsOldAddress)
{
    NotificationCenter center;
    QObject owner;
    int calls = 0;
    auto filter = std::make_unique<QObject>();
    center.observe(kName, &owner, [&](const Notification&) { ++calls; }, filter.get());
    filter.reset();
    // The allocator usually hands the freed block straight to the next object of the same size.
    auto successor = std::make_unique<QObject>();

    // A filter whose object is gone must not turn into "no filter", nor match a post that carries
    // no object. The next post covers the other trap, a new object at the same address.
    center.post(kName);
    center.post(kName, successor.get());
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenterTest, ObserversGoAwayWithTheirOwnerOrWhenRemoved)
{
    NotificationCenter center;
    Log log;
    QObject keeper;
    auto view = std::make_unique<QObject>();
    center.observe(kName, view.get(), log.recorder(QStringLiteral("view-a")));
    center.observe(kOther, view.get(), log.recorder(QStringLiteral("view-b")));
    const ObserverId removed = center.observe(kName, &keeper, log.recorder(QStringLiteral("removed")));
    center.observe(kName, &keeper, log.recorder(QStringLiteral("kept")));
    // Without an owner, nothing ends this observer but its id, so it lasts until the explicit
    // removal below.
    const ObserverId ownerless = center.observe(kName, nullptr, log.recorder(QStringLiteral("ownerless")));

    view.reset();
    center.removeObserver(removed);
    // Removing the same id again, or one that was not handed out here, does nothing and leaves the
    // other observers in place.
    center.removeObserver(removed);
    center.removeObserver(987654);
    center.post(kName);
    center.post(kOther);
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("kept<Kestovane.Test"), QStringLiteral("ownerless<Kestovane.Test")}));

    center.removeObserver(ownerless);
    log.entries.clear();
    center.post(kName);
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("kept<Kestovane.Test")}));
}

TEST(NotificationCenterTest, ObserversRemovedOrAddedDuringAPostAreNeitherCalledNorCalledTwice)
{
    NotificationCenter center;
    QObject owner;
    Log log;
    // The handler captures both ids by reference, because they are assigned only after observe()
    // returns. It runs at the first post, when both are set.
    ObserverId self = kNoObserver;
    ObserverId later = kNoObserver;
    auto doomedOwner = std::make_unique<QObject>();
    int selfCalls = 0;

    self = center.observe(kName, &owner, [&, capturedText = QStringLiteral("still here")](const Notification&) {
        ++selfCalls;
        center.removeObserver(self);
        // This observer is registered and next in line in the running post, but its removal must
        // still take effect before its turn comes.
        center.removeObserver(later);
        // Destroying the owner in the middle of the post silences its observer in the same way as
        // an explicit removal.
        doomedOwner.reset();
        // An observer added during a post is not part of it; the log shows "added" from the second
        // post on.
        center.observe(kName, &owner, log.recorder(QStringLiteral("added")));
        // The handler's own captures must survive its removal until it returns.
        log.entries << capturedText;
    });
    later = center.observe(kName, &owner, log.recorder(QStringLiteral("later")));
    center.observe(kName, doomedOwner.get(), log.recorder(QStringLiteral("doomed")));
    center.observe(kName, &owner, log.recorder(QStringLiteral("survivor")));

    center.post(kName);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("still here"), QStringLiteral("survivor<Kestovane.Test")}));

    log.entries.clear();
    // The first handler is gone, so selfCalls stays at 1 and nothing more is added. The new
    // observer comes after "survivor" because it registered later.
    center.post(kName);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("survivor<Kestovane.Test"), QStringLiteral("added<Kestovane.Test")}));
}

TEST(NotificationCenterTest, APostFromAHandlerIsDeliveredInFullWithoutRepeatingTheOuterOne)
{
    NotificationCenter center;
    QObject owner;
    Log log;
    center.observe(kName, &owner, [&](const Notification& n) {
        log.entries << QStringLiteral("a<") + n.name();
        center.post(kOther);
    });
    center.observe(kName, &owner, log.recorder(QStringLiteral("b")));
    center.observe(kOther, &owner, log.recorder(QStringLiteral("c")));

    center.post(kName);
    // The inner post runs to its end inside the first handler, so c is logged between a and b, and
    // b then hears the outer post once.
    EXPECT_EQ(log.entries, QStringList({QStringLiteral("a<Kestovane.Test"), QStringLiteral("c<Kestovane.Other"), QStringLiteral("b<Kestovane.Test")}));
}

TEST(NotificationCenterTest, HandlerDestroyingThePostingObjectLeavesItsIdentityForLaterObservers)
{
    NotificationCenter center;
    QObject owner;
    auto sender = std::make_unique<QObject>();
    // Kept for comparison only; it is not dereferenced after the sender is destroyed.
    const QObject* const senderIdentity = sender.get();
    bool laterSawObject = true;
    bool laterKnewSender = false;
    center.observe(kName, &owner, [&](const Notification&) { sender.reset(); });
    center.observe(kName, &owner, [&](const Notification& n) {
        laterSawObject = n.object() != nullptr;
        // After the first handler destroyed the sender, object() gives null so that nobody uses
        // it, while isFrom() and hasObject() still tell who posted.
        laterKnewSender = n.isFrom(senderIdentity) && n.hasObject();
    });

    center.post(kName, sender.get());
    EXPECT_FALSE(laterSawObject);
    EXPECT_TRUE(laterKnewSender);
}

TEST(NotificationCenterTest, PostFromAWorkerIsDeliveredOnTheMainThread)
{
    NotificationCenter center;
    QObject owner;
    QObject sender;
    int calls = 0;
    bool onMain = false;
    center.observe(kName, &owner, [&](const Notification& n) {
        ++calls;
        onMain = isMainThread() && n.object() == &sender;
    });
    {
        SerialQueue worker(QStringLiteral("Kestovane.Test.Poster"));
        worker.async([&] { center.post(kName, &sender); });
        // Waits until post() has run on the worker, so the zero checked below means the delivery
        // is pending and not that the post has yet to be made.
        worker.waitUntilIdle();
    }
    EXPECT_EQ(calls, 0);
    // Running the main thread's events carries out the delivery, so the handler changes calls and
    // onMain on the thread that reads them.
    test::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
}

TEST(NotificationCenterTest, DefaultCenterIsOneSharedInstance)
{
    QObject owner;
    int calls = 0;
    // The shared center outlives this test, and the local owner takes the observer, with its
    // reference to calls, away at the end.
    NotificationCenter::defaultCenter().observe(NotificationName::feedbackRequested, &owner, [&](const Notification& n) {
        // Any other name would add 100, so a total of 1 proves one delivery and that the second
        // post did not get here.
        calls += n.name() == NotificationName::feedbackRequested ? 1 : 100;
    });
    NotificationCenter::defaultCenter().post(NotificationName::feedbackRequested);
    NotificationCenter::defaultCenter().post(NotificationName::scanForNewTracksRequested);
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    EXPECT_EQ(calls, 1);
}

TEST(NotificationNamesTest, NineteenDistinctNamesAllInTheKestovaneNamespace)
{
    QSet<QString> distinct;
    for (const QLatin1String name : NotificationName::all) {
        const QString text = name;
        EXPECT_TRUE(text.startsWith(QLatin1String("Kestovane."))) << text.toStdString();
        EXPECT_GT(text.size(), int(QLatin1String("Kestovane.").size())) << text.toStdString();
        // Equal names collapse in the set, so a duplicate lowers the count below 19. Adding a name
        // means changing that number too.
        distinct.insert(text);
    }
    EXPECT_EQ(distinct.size(), 19);
}

TEST(NotificationNamesTest, MissingMediaUserInfoAlwaysCarriesTitleAndPath)
{
    struct Case {
        const char* label;
        QString title;
        QUrl url;
        QString expectedPath;
    };
    // The path is the plain local one, with its space and ä unescaped. Where the URL has no path,
    // the entry is still there and empty.
    const Case cases[] = {
        {"file URL", QStringLiteral("Song"), QUrl::fromLocalFile(QStringLiteral("/music/My Song ä.mp3")), QStringLiteral("/music/My Song ä.mp3")},
        {"empty URL", QStringLiteral("Song"), QUrl(), QString()},
        {"URL without path", QString(), QUrl(QStringLiteral("https://example.org")), QString()},
    };
    for (const Case& c : cases) {
        const QVariantMap info = missingMediaItemUserInfo(c.title, c.url);
        EXPECT_EQ(info.size(), 2) << c.label;
        // The keys are spelled out here and read through their constants below, so the two must
        // agree.
        ASSERT_TRUE(info.contains(QStringLiteral("title"))) << c.label;
        ASSERT_TRUE(info.contains(QStringLiteral("path"))) << c.label;
        EXPECT_EQ(info.value(NotificationUserInfoKey::title).toString(), c.title) << c.label;
        EXPECT_EQ(info.value(NotificationUserInfoKey::path).toString(), c.expectedPath) << c.label;
    }
}
