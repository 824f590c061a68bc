#pragma once

#include <QUrl>

#include <functional>

namespace kestovane {

// Which outside addresses a place of the application may hand to the desktop's default handler.
enum class ExternalAddressKinds {
    web,        // https and http
    webAndMail, // also mailto (links inside documents)
};

// The one way an address leaves the application (link buttons, links in documents, the wizard's
// documentation button). Addresses come from outside services and documents, so only the allowed
// kinds are opened; a `file:` address or another scheme would start a local program, and opens
// nothing but one diagnostic line. A mail link is handed on with only its address, subject and
// body. Returns whether the address was handed on. Main thread only.
bool openExternalAddress(const QUrl& url, ExternalAddressKinds kinds = ExternalAddressKinds::web);

// Whether openExternalAddress would hand the address on.
bool isOpenableExternalAddress(const QUrl& url, ExternalAddressKinds kinds);

// Tests replace the desktop's handler to see what would be opened; an empty function restores it.
void setExternalAddressHandlerForTests(std::function<void(const QUrl&)> handler);

} // namespace kestovane
