/*
 * Screens an address by its scheme, then hands it to the desktop or to a test's handler.
 * openExternalAddress relies on isOpenableExternalAddress, so the question and the action follow
 * one rule. Mail links are rebuilt from the parts to keep, and a test handler receives that
 * rebuilt link.
 */
#include "platform/views/ExternalAddressOpener.h"

#include "platform/foundation/DiagnosticLine.h"

#include <QDesktopServices>
#include <QUrlQuery>

namespace kestovane {
namespace {

std::function<void(const QUrl&)>& testHandler()
{
    // One handler serves the whole process; while it is empty, addresses go to the desktop.
    static std::function<void(const QUrl&)> handler;
    return handler;
}

// A mail link keeps only its address, subject and body: a mail program would attach the file
// that an "attach=" or "attachment=" parameter names, and a document must not choose one.
QUrl mailLinkToOpen(const QUrl& url)
{
    QUrlQuery kept;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyEncoded)) {
        // Names are compared decoded and in lower case, so "%53ubject" counts as "subject". A
        // query of "Subject=Hi&attach=x" becomes "subject=Hi".
        const QString name = QUrl::fromPercentEncoding(key.toUtf8()).toLower();
        if (name == QStringLiteral("subject") || name == QStringLiteral("body")) {
            kept.addQueryItem(name, value);
        }
    }
    QUrl cleaned;
    cleaned.setScheme(QStringLiteral("mailto"));
    // Path and query are passed on still encoded, so an escaped "?" or "&" inside them does not
    // become a separator.
    cleaned.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    cleaned.setQuery(kept.isEmpty() ? QString() : kept.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    return cleaned;
}

} // namespace

bool isOpenableExternalAddress(const QUrl& url, ExternalAddressKinds kinds)
{
    if (!url.isValid()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) {
        return !url.host().isEmpty();
    }
    return scheme == QStringLiteral("mailto") && kinds == ExternalAddressKinds::webAndMail && !url.path().isEmpty();
}

bool openExternalAddress(const QUrl& address, ExternalAddressKinds kinds)
{
    if (!isOpenableExternalAddress(address, kinds)) {
        // Only the scheme is printed, which leaves the rest of the address out of the output.
        printDiagnosticLine(QStringLiteral("ExternalAddressOpener: Not opening an address of scheme \"%1\"").arg(address.scheme()));
        return false;
    }
    const QUrl url = address.scheme().toLower() == QStringLiteral("mailto") ? mailLinkToOpen(address) : address;
    if (const auto& handler = testHandler()) {
        handler(url);
        return true;
    }
    QDesktopServices::openUrl(url);
    return true;
}

void setExternalAddressHandlerForTests(std::function<void(const QUrl&)> handler)
{
    testHandler() = std::move(handler);
}

} // namespace kestovane
