/*
 * Runs the settings window's real web requests against a local server and lets a test wait for
 * their effects. The constructor stores the server's address, builds the frame with hooks that
 * start requests, then builds the requests on that frame. The wait helpers run the event loop
 * until a flag, a counter or the server's list of paths shows the result.
 */
#pragma once

#include "EventLoopWait.h"
#include "LocalHttpServer.h"
#include "SettingsFixture.h"

#include "platform/foundation/ServiceBaseAddress.h"
#include "settings/ProductWebRequests.h"

#include <memory>

namespace kestovane::test {

// A settings window's frame and its web requests, with the local server as the product's web
// service. The frame's first-visit hooks start the real requests.
class WebRequestsFixture : public SettingsFixture {
protected:
    WebRequestsFixture()
    {
        defaults.setString(QString::fromLatin1(kWebServiceBaseURLKey), server.baseURL());
        SettingsWindowHooks hooks = countingHooks();
        // The hooks look up requests when they are called. It is still null while the frame is
        // being built, and the frame has to come first because the requests take a reference to
        // it.
        hooks.fetchDocs = [this] { requests->fetchDocs(); };
        hooks.fetchPublishedChangelog = [this] { requests->fetchPublishedChangelog(); };
        frame = std::make_unique<SettingsWindowModel>(defaults, &audioSettings, hooks);
        requests = std::make_unique<ProductWebRequests>(*frame, builtInNotes());
        QObject::connect(requests.get(), &ProductWebRequests::changelogFetchEnded, [this] { ++changelogFetchesEnded; });
    }

    static QList<ChangelogEntry> builtInNotes()
    {
        return {
            {"1.2.6", "Current Build", {"Faster log loading"}},
            {"1.2.5", "May 28, 2026", {"Segue editor fixes"}},
            {"0.1.0", "Initial Release", {"First build"}},
        };
    }

    // One article as the service sends it.
    static QByteArray article(const QByteArray& id, const QByteArray& extra = {})
    {
        // The extra text goes in unchanged before the closing brace, so it must bring its own
        // leading comma, as in ,"order":2.
        return "{\"id\":\"" + id + "\",\"slug\":\"" + id + "\",\"title\":\"Guide " + id
            + "\",\"content\":\"# " + id + "\",\"content_format\":\"markdown\"" + extra + "}";
    }

    // This condition also holds before a fetch has begun, so start the fetch first.
    bool waitForDocs() { return processEventsUntil([this] { return !frame->docsLoading(); }); }
    bool waitForFeedback() { return processEventsUntil([this] { return !requests->isSubmittingFeedback(); }); }
    // The count runs from the fixture's construction: to wait for a second fetch, pass 2.
    bool waitForChangelog(int ended = 1) { return processEventsUntil([&] { return changelogFetchesEnded >= ended; }); }
    bool waitForRequests(int count) { return processEventsUntil([&] { return server.paths.size() >= count; }); }

    LocalHttpServer server;
    std::unique_ptr<SettingsWindowModel> frame;
    // Declared after the frame, so it is destroyed before the frame it refers to.
    std::unique_ptr<ProductWebRequests> requests;
    int changelogFetchesEnded = 0;
};

} // namespace kestovane::test
