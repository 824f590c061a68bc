/*
 * Keeps a library's folder list in the standard UserDefaults, with no copy in memory, so each call
 * works from what is stored at that moment. A change goes through storedOrder(), which merges the
 * list key with the single key, edits that result and hands it to write(), which replaces both
 * keys. Folders count as the same when their cleaned local paths match.
 */
#include "platform/foundation/LibraryFolderStore.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/StoredFolderBookmarks.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace kestovane {

namespace {

QString cleanPath(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

bool sameFolder(const QUrl& a, const QUrl& b)
{
    // Cleaning makes "/srv/x/../Music/" equal to "/srv/Music"; the comparison is case-sensitive.
    return cleanPath(a) == cleanPath(b);
}

void appendOnce(QList<QUrl>& folders, const QUrl& folder)
{
    if (std::none_of(folders.begin(), folders.end(), [&](const QUrl& known) { return sameFolder(known, folder); })) {
        folders.append(folder);
    }
}

} // namespace

LibraryFolderStore::LibraryFolderStore(QString listKey, QString singleKey, QString label)
    : m_listKey(std::move(listKey))
    , m_singleKey(std::move(singleKey))
    , m_label(std::move(label))
{
}

LibraryFolderStore LibraryFolderStore::music()
{
    return {QStringLiteral("musicFolderBookmarks"), QStringLiteral("musicFolderBookmark"), QStringLiteral("music")};
}

LibraryFolderStore LibraryFolderStore::imaging()
{
    return {QStringLiteral("imagingFolderBookmarks"), QStringLiteral("imagingFolderBookmark"), QStringLiteral("imaging")};
}

QList<QUrl> LibraryFolderStore::folders() const
{
    return loadBookmarkedFolderURLs(m_listKey, m_singleKey);
}

QList<QUrl> LibraryFolderStore::storedOrder() const
{
    QList<QUrl> ordered;
    const UserDefaults& defaults = UserDefaults::standard();
    // Absent or malformed data parses to an empty array, which leaves just the single key's
    // folder.
    const QJsonArray list = QJsonDocument::fromJson(defaults.dataForKey(m_listKey).value_or(QByteArray())).array();
    for (const QJsonValue& element : list) {
        const std::optional<QByteArray> bookmark = bytesFromBase64(element.toString());
        // An element that does not resolve now is passed over, and since add() and remove() write
        // this result back, the next change drops it from the store.
        if (const std::optional<QUrl> folder = bookmark ? Bookmarks::resolve(*bookmark) : std::nullopt) {
            appendOnce(ordered, *folder);
        }
    }
    if (const std::optional<QUrl> single = storedBookmarkURL(m_singleKey)) {
        appendOnce(ordered, *single);
    }
    return ordered;
}

bool LibraryFolderStore::add(const QUrl& folder)
{
    // The bookmark made here serves as the validity test, before anything is written; write()
    // makes its own.
    if (!Bookmarks::create(folder)) {
        printDiagnosticLine(QStringLiteral("Failed to save %1 bookmark: %2 is not a local folder").arg(m_label, folder.toDisplayString()));
        return false;
    }
    QList<QUrl> listed = storedOrder();
    appendOnce(listed, folder);
    write(listed);
    return true;
}

void LibraryFolderStore::remove(const QUrl& folder)
{
    QList<QUrl> listed = storedOrder();
    listed.removeIf([&](const QUrl& known) { return sameFolder(known, folder); });
    write(listed);
}

void LibraryFolderStore::write(const QList<QUrl>& folders)
{
    QJsonArray elements;
    QByteArray first;
    for (const QUrl& folder : folders) {
        if (const std::optional<QByteArray> bookmark = Bookmarks::create(folder)) {
            if (elements.isEmpty()) {
                // This is the first bookmark that could be made, which need not belong to the
                // first folder passed in.
                first = *bookmark;
            }
            elements.append(base64Text(*bookmark));
        }
    }
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setData(m_listKey, QJsonDocument(elements).toJson(QJsonDocument::Compact));
    // Written even when empty, because storedOrder() reads this key too and an old value would
    // bring a removed folder back.
    defaults.setData(m_singleKey, first);
}

} // namespace kestovane
