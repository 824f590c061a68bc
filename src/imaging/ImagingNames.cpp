/*
 * Puts names and folder paths into comparable form, so that carts can be grouped by category and
 * tested against folders.
 */
#include "imaging/ImagingNames.h"

#include <QDir>

namespace kestovane {

QString trimmedName(const QString& name)
{
    return name.trimmed();
}

bool namesMatch(const QString& a, const QString& b)
{
    return a.normalized(QString::NormalizationForm_C)
               .compare(b.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive)
        == 0;
}

QString standardizedPath(const QString& path)
{
    QString expanded = path;
    // Only "~" alone or before a slash is expanded: "~other/x" keeps its first component.
    if (expanded == QStringLiteral("~") || expanded.startsWith(QStringLiteral("~/"))) {
        expanded = QDir::homePath() + expanded.mid(1);
    }
    return QDir::cleanPath(expanded);
}

bool pathIsInFolder(const QString& path, const QString& folder)
{
    if (folder == QStringLiteral("/")) {
        return path.startsWith(u'/');
    }
    // The added slash keeps "/a/bc" from counting as inside "/a/b".
    return path == folder || path.startsWith(folder + u'/');
}

QString imagingCategoryName(const ImagingItem& item)
{
    if (item.customCategory) {
        const QString trimmed = trimmedName(*item.customCategory);
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return displayName(item.type);
}

} // namespace kestovane
