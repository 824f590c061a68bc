#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace kestovane {

// Shows a file in the desktop's file manager: asks it over D-Bus (org.freedesktop.FileManager1
// ShowItems) to show the file, or its folder when the file is gone; when nobody answers, the
// folder is opened with the desktop's default handler. No shell is involved. Main thread only.
namespace FileManagerReveal {

// Sends ShowItems with the file URIs; `done` tells whether the file manager took the request.
using ShowItems = std::function<void(const QStringList& uris, std::function<void(bool shown)> done)>;

void reveal(const QString& path);

// Tests put a fake file manager in place; an empty function puts the D-Bus one back.
void setShowItems(ShowItems showItems);
// The folder opening of the fallback, likewise.
void setOpenFolder(std::function<void(const QString& folder)> openFolder);

} // namespace FileManagerReveal

} // namespace kestovane
