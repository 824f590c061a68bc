#include "platform/views/ExternalAddressOpener.h"

#include "platform/foundation/DiagnosticLine.h"

#include <QDesktopServices>

namespace kestovane {
namespace {

std::function<void(const QUrl&)>& testHandler()
{
    static std::function<void(const QUrl&)> handler;
    return handler;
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

bool openExternalAddress(const QUrl& url, ExternalAddressKinds kinds)
{
    if (!isOpenableExternalAddress(url, kinds)) {
        printDiagnosticLine(QStringLiteral("ExternalAddressOpener: Not opening an address of scheme \"%1\"").arg(url.scheme()));
        return false;
    }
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
