/*
 * Asks the file manager to show an item and opens the folder itself if that fails. reveal goes
 * through two replaceable functions, one for the request and one for the fallback, each held in a
 * static that starts with the real one.
 */
#include "platform/views/FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kestovane::FileManagerReveal {

namespace {

void showItemsOverDBus(const QStringList& uris, std::function<void(bool)> done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString(); // no startup notification id
    // The call does not block. With no reply in 3000 ms it finishes as an error, which leads to
    // the fallback.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* self) {
        done(!self->isError());
        // The watcher has no parent and is still emitting its signal here, so it is deleted later.
        self->deleteLater();
    });
}

void openFolderWithDesktop(const QString& folder)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

ShowItems& showItems()
{
    static ShowItems current = showItemsOverDBus;
    return current;
}

std::function<void(const QString&)>& openFolder()
{
    static std::function<void(const QString&)> current = openFolderWithDesktop;
    return current;
}

} // namespace

void reveal(const QString& path)
{
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // For a missing /a/b.txt the item shown is /a.
    const QString shown = file.exists() ? file.absoluteFilePath() : folder;
    // The reply can arrive after reveal has returned, so the folder is captured by value.
    showItems()({QUrl::fromLocalFile(shown).toString()}, [folder](bool taken) {
        if (!taken) {
            openFolder()(folder);
        }
    });
}

void setShowItems(ShowItems replacement)
{
    showItems() = replacement ? std::move(replacement) : ShowItems(showItemsOverDBus);
}

void setOpenFolder(std::function<void(const QString&)> replacement)
{
    openFolder() = replacement ? std::move(replacement) : std::function<void(const QString&)>(openFolderWithDesktop);
}

} // namespace kestovane::FileManagerReveal
