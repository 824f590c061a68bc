#include "playout/LocalFileUrl.h"

#include "platform/foundation/JsonReader.h"

namespace kestovane {

bool isLocalFileUrl(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file")) {
        return false;
    }
    // A host would turn the path into a network share ("//server/path").
    return url.host().isEmpty() && url.path().startsWith(u'/');
}

QUrl requiredLocalFileUrl(JsonReader& reader, const QString& key)
{
    const QUrl url = reader.required<QUrl>(key);
    if (reader.ok() && !isLocalFileUrl(url)) {
        reader.fail(QStringLiteral("key \"%1\" is not a local file URL").arg(key));
    }
    return url;
}

} // namespace kestovane
