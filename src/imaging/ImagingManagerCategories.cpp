/*
 * Works out which category name a cart falls under and whether it publishes metadata, and edits
 * the operator's categories, rules and publish settings. resolveCategory only reads the lists and
 * its arguments; reapplyCategoryRules runs it for each cart after changes that can move carts, and
 * sends one itemsChanged for the whole pass. Edits take a copy of a list, change the copy, hand it
 * to the list's setter and then schedule a save. Rules and settings refer to a category by name,
 * not by id, so a rename or a delete has to walk those lists as well as the cache entries of the
 * carts.
 */
#include "imaging/ImagingManager.h"

#include "imaging/ImagingNames.h"
#include "imaging/ImagingOrder.h"
#include "platform/foundation/TextFolding.h"

#include <algorithm>

// The category rules and the operator's categories.
namespace kestovane {

namespace {

// " News, ,TOP hour" gives "news" and "top hour". Blank pieces must go: every string contains the
// empty string, so a stray comma would make its rule match every cart.
QStringList keywordsOf(const QString& text)
{
    QStringList keywords;
    for (const QString& piece : text.split(u',', Qt::SkipEmptyParts)) {
        const QString keyword = piece.trimmed().toLower();
        if (!keyword.isEmpty()) {
            keywords.append(keyword);
        }
    }
    return keywords;
}

} // namespace

// --- Category rules ---------------------------------------------------------------------------

std::optional<QString> ImagingManager::resolveCategory(const QUrl& url, const QString& title,
    const std::optional<QString>& manualCategory) const
{
    if (manualCategory) {
        const QString manual = trimmedName(*manualCategory);
        if (!manual.isEmpty()) {
            return manual;
        }
    }

    const QString itemPath = standardizedPath(url.path());
    const ImagingFolderCategoryRule* longest = nullptr;
    // Starts below any real length so that the first applying rule is taken; the strict comparison
    // below then keeps the earlier of two rules of equal length.
    int longestLength = -1;
    for (const ImagingFolderCategoryRule& rule : m_folderCategoryRules) {
        if (!pathIsInFolder(itemPath, standardizedPath(rule.folderPath))) {
            continue;
        }
        // The deepest folder wins: for a file in "/Imaging/Sweepers", a rule for that folder (17)
        // beats one for "/Imaging" (8), whatever their order in the list.
        const int length = graphemeCount(rule.folderPath);
        if (length > longestLength) {
            longest = &rule;
            longestLength = length;
        }
    }
    // A longest rule with a blank name leads on to the keyword rules, not back to the next shorter
    // folder rule.
    if (longest) {
        const QString name = trimmedName(longest->categoryName);
        if (!name.isEmpty()) {
            return name;
        }
    }

    // The whole path is searched, folder names included: the keyword "promo" matches
    // "/Imaging/Promos/a.wav" even when the title lacks it.
    const QString pathText = url.path().toLower();
    const QString titleText = title.toLower();
    // List order decides here: the first rule with one matching keyword ends the search, however
    // many keywords of a later rule would match.
    for (const ImagingCategoryRule& rule : m_categoryRules) {
        const QString name = trimmedName(rule.categoryName);
        if (name.isEmpty()) {
            continue;
        }
        for (const QString& keyword : keywordsOf(rule.keywords)) {
            if (pathText.contains(keyword) || titleText.contains(keyword)) {
                return name;
            }
        }
    }
    return std::nullopt;
}

bool ImagingManager::categoryPublishesMetadata(const std::optional<QString>& name) const
{
    if (!name) {
        return false;
    }
    const QString trimmed = trimmedName(*name);
    if (trimmed.isEmpty()) {
        return false;
    }
    // The list holds just the categories that publish, so a name without an entry means no.
    return std::any_of(m_metadataCategories.cbegin(), m_metadataCategories.cend(),
        [&trimmed](const ImagingMetadataCategory& entry) { return namesMatch(entry.categoryName, trimmed); });
}

void ImagingManager::setCategoryPublishesMetadata(bool publishes, const std::optional<QString>& name)
{
    const QString trimmed = name ? trimmedName(*name) : QString();
    if (trimmed.isEmpty()) {
        return;
    }
    // Removing before adding keeps one entry per name: switching on a category that is already on
    // replaces its entry, and switching it off merely leaves the removal.
    QList<ImagingMetadataCategory> entries = m_metadataCategories;
    entries.removeIf([&trimmed](const ImagingMetadataCategory& entry) { return namesMatch(entry.categoryName, trimmed); });
    if (publishes) {
        entries.append(ImagingMetadataCategory{QUuid::createUuid(), trimmed});
    }
    setMetadataCategories(entries);
    saveCustomization();
    // Carts on air next must already carry the new flag, not wait for the next scan.
    reapplyCategoryRules();
}

void ImagingManager::reapplyCategoryRules()
{
    // The hand-set category comes from the cache entry, not from the cart, whose customCategory
    // may be the result of a rule. A cart without an entry goes by the rules alone.
    for (ImagingItem& item : m_items) {
        std::optional<QString> manual;
        if (auto entry = m_metadataCache.constFind(item.url.path()); entry != m_metadataCache.cend()) {
            manual = entry->customCategory;
        }
        item.customCategory = resolveCategory(item.url, item.title, manual);
        // Must follow the line above, since the flag is looked up under the category the cart has
        // now.
        item.publishMetadata = categoryPublishesMetadata(imagingCategoryName(item));
    }
    emit itemsChanged();
}

// --- Custom categories ------------------------------------------------------------------------

void ImagingManager::addCustomCategory(const QString& name, const QString& colorHex, const QString& iconSymbol)
{
    const QString trimmed = trimmedName(name);
    if (trimmed.isEmpty() || isCustomCategoryName(trimmed)) {
        return;
    }
    QList<ImagingCustomCategory> categories = m_customCategories;
    categories.append(ImagingCustomCategory{QUuid::createUuid(), trimmed, colorHex, iconSymbol});
    sortByText(categories, [](const ImagingCustomCategory& category) { return category.name; });
    setCustomCategories(categories);
    saveCustomization();
}

// `except` lets an edited category keep its own name: without it the category would count as its
// own duplicate. The default null id leaves out no category made here.
bool ImagingManager::isCustomCategoryName(const QString& name, const QUuid& except) const
{
    return std::any_of(m_customCategories.cbegin(), m_customCategories.cend(),
        [&](const ImagingCustomCategory& category) { return category.id != except && namesMatch(category.name, name); });
}

void ImagingManager::updateCustomCategory(const ImagingCustomCategory& category)
{
    const QString newName = trimmedName(category.name);
    if (newName.isEmpty() || isCustomCategoryName(newName, category.id)) {
        return;
    }
    const auto stored = std::find_if(m_customCategories.cbegin(), m_customCategories.cend(),
        [&category](const ImagingCustomCategory& held) { return held.id == category.id; });
    if (stored == m_customCategories.cend()) {
        return;
    }
    // Copied, because setCustomCategories replaces the list that `stored` points into while the
    // old name is still needed for the carts and rules.
    const QString oldName = stored->name;
    QList<ImagingCustomCategory> categories = m_customCategories;
    ImagingCustomCategory& edited = categories[stored - m_customCategories.cbegin()];
    edited.name = newName;
    edited.colorHex = category.colorHex;
    edited.iconSymbol = category.iconSymbol;
    setCustomCategories(categories);
    // An edit of colour or symbol ends here: the carts hold neither, so the customization file is
    // all that has to be written.
    if (namesMatch(oldName, newName)) {
        saveCustomization();
        return;
    }
    renameCategoryOfCarts(oldName, newName);
    renameCategoryInRules(oldName, newName);
    // The new name now stands in both files: in the cache entries of the carts, and in the
    // categories, rules and settings.
    saveCache();
    saveCustomization();
}

void ImagingManager::renameCategoryOfCarts(const QString& oldName, const QString& newName)
{
    bool cacheChanged = false;
    for (ImagingItem& item : m_items) {
        if (!item.customCategory || !namesMatch(*item.customCategory, oldName)) {
            continue;
        }
        item.customCategory = newName;
        // The entry is changed in place, so the signal is sent by hand after the loop, once and
        // only if an entry was touched. The save is left to the caller.
        if (auto entry = m_metadataCache.find(item.url.path()); entry != m_metadataCache.end()) {
            entry->customCategory = newName;
            cacheChanged = true;
        }
    }
    emit itemsChanged();
    if (cacheChanged) {
        emit metadataCacheChanged();
    }
}

void ImagingManager::renameCategoryInRules(const QString& oldName, const QString& newName)
{
    // Takes the list by value and returns the changed copy, so the setters still receive old and
    // new state apart. Being generic, it serves the three element types, which share the field
    // categoryName.
    auto renamed = [&](auto list) {
        for (auto& element : list) {
            if (namesMatch(trimmedName(element.categoryName), oldName)) {
                element.categoryName = newName;
            }
        }
        return list;
    };
    setCategoryRules(renamed(m_categoryRules));
    setFolderCategoryRules(renamed(m_folderCategoryRules));
    setMetadataCategories(renamed(m_metadataCategories));
}

void ImagingManager::deleteCustomCategory(const QString& name)
{
    auto withoutName = [&name](auto list) {
        list.removeIf([&name](const auto& element) { return namesMatch(trimmedName(element.categoryName), name); });
        return list;
    };
    QList<ImagingCustomCategory> categories = m_customCategories;
    categories.removeIf([&name](const ImagingCustomCategory& category) { return namesMatch(category.name, name); });
    setCustomCategories(categories);
    setCategoryRules(withoutName(m_categoryRules));
    // Folder rules and the publish setting of a deleted category would bring its name back.
    setFolderCategoryRules(withoutName(m_folderCategoryRules));
    setMetadataCategories(withoutName(m_metadataCategories));

    // The title of the misc type serves as the hand-set name.
    const QString uncategorized = displayName(ImagingType::misc);
    bool cacheChanged = false;
    for (const ImagingItem& item : std::as_const(m_items)) {
        // The carts still bear the deleted name at this point, which is how they are found;
        // running reapplyCategoryRules before this loop would lose track of them.
        if (!namesMatch(imagingCategoryName(item), name)) {
            continue;
        }
        // Written as a hand-set category, it comes before the rules in resolveCategory, so a
        // remaining keyword rule cannot move the cart elsewhere.
        if (auto entry = m_metadataCache.find(item.url.path()); entry != m_metadataCache.end()) {
            entry->customCategory = uncategorized;
            cacheChanged = true;
        }
    }
    if (cacheChanged) {
        emit metadataCacheChanged();
    }
    saveCustomization();
    saveCache();
    // Comes last because it reads both the shortened rule lists and the cache entries changed
    // above.
    reapplyCategoryRules();
}

std::optional<QString> ImagingManager::categoryColorHex(const std::optional<QString>& name) const
{
    if (const ImagingCustomCategory* category = customCategoryNamed(name)) {
        return category->colorHex;
    }
    return std::nullopt;
}

std::optional<QString> ImagingManager::categoryIconSymbol(const std::optional<QString>& name) const
{
    if (const ImagingCustomCategory* category = customCategoryNamed(name)) {
        return category->iconSymbol;
    }
    return std::nullopt;
}

// The pointer leads into m_customCategories and holds only until that list changes; the two
// callers copy one field out at once.
const ImagingCustomCategory* ImagingManager::customCategoryNamed(const std::optional<QString>& name) const
{
    if (!name) {
        return nullptr;
    }
    for (const ImagingCustomCategory& category : m_customCategories) {
        if (namesMatch(category.name, *name)) {
            return &category;
        }
    }
    return nullptr;
}

// --- Folder-category suggestions ----------------------------------------------------------------

const QStringList& ImagingManager::suggestionPalette()
{
    static const QStringList palette{QStringLiteral("#2563EB"), QStringLiteral("#059669"),
        QStringLiteral("#D97706"), QStringLiteral("#DC2626"), QStringLiteral("#7C3AED"),
        QStringLiteral("#0891B2"), QStringLiteral("#DB2777"), QStringLiteral("#65A30D")};
    return palette;
}

void ImagingManager::applyFolderCategorySuggestions(const QList<ImagingFolderCategorySuggestion>& suggestions,
    const QUrl& parentFolder)
{
    // The folder's own rules and those of folders below it; a sibling whose name merely starts
    // the same ("/Imaging Extra" beside "/Imaging") keeps its rules.
    const QString root = standardizedPath(parentFolder.path());
    QList<ImagingFolderCategoryRule> rules = m_folderCategoryRules;
    rules.removeIf([&root](const ImagingFolderCategoryRule& rule) {
        return pathIsInFolder(standardizedPath(rule.folderPath), root);
    });
    // Stored before the loop, because the loop reads m_folderCategoryRules afresh for each
    // suggestion, both for the colour and to append to.
    setFolderCategoryRules(rules);

    for (const ImagingFolderCategorySuggestion& suggestion : suggestions) {
        const QString name = trimmedName(suggestion.categoryName);
        if (name.isEmpty()) {
            continue;
        }
        const QStringList& palette = suggestionPalette();
        // The number of rules picks the colour: with 2 rules left the first suggestion gets entry
        // 2, "#D97706", and the next entry 3; with 9 rules it wraps round to entry 1, "#059669".
        const QString& color = palette[m_folderCategoryRules.size() % palette.size()];
        // Does nothing when a category of that name exists, which thus keeps its colour and
        // symbol; the rule is added either way.
        addCustomCategory(name, color, imagingCategoryIconSymbol(name));
        QList<ImagingFolderCategoryRule> withRule = m_folderCategoryRules;
        withRule.append({QUuid::createUuid(), standardizedPath(suggestion.folderURL.path()), name});
        setFolderCategoryRules(withRule);
    }
    // Still needed after the saves made by addCustomCategory: those were asked for before the rule
    // of the same suggestion was in the list, and not at all for existing categories.
    saveCustomization();
    reapplyCategoryRules();
}

} // namespace kestovane
