/*
 * Describes the imaging types in one constant table and infers a file's type from it. The lookups
 * by type index the table directly, while the raw-value lookup and the inference walk it from the
 * top, so the row order serves both as index and as priority. Inference first cuts the path down
 * to the part that starts at the outermost imaging folder, searches it for path keywords, and
 * turns to the file name only when none is found.
 */
#include "imaging/ImagingType.h"


#include <QDir>
#include <QFileInfo>

#include <vector>

namespace kestovane {

namespace {

// One row of the table. The keywords must be lower case, because they are searched for,
// case-sensitively, in lower-cased text.
struct TypeFacts {
    ImagingType type;
    const char* rawValue;
    const char* icon;
    std::vector<const char*> pathKeywords;
    std::vector<const char*> fileNameKeywords;
};

// Row n must describe enum value n, since factsOf uses the enum value as an index; a row moved
// without its enumerator gives wrong names and icons. Moving both changes which type wins when
// several match. The table is built on the first call and only read afterwards.
const std::array<TypeFacts, 15>& typeFacts()
{
    static const std::array<TypeFacts, 15> facts{{
        {ImagingType::sweeper, "Sweepers", "waveform", {"sweepers"},
            {"sweeper", "sweep", "sting", "stinger", "dry sweeper"}},
        {ImagingType::sweedpedIntro, "Sweeped Intros", "waveform.badge.plus",
            {"sweeped intros", "sweeped intro"}, {"sweeped intro", "sweeped"}},
        {ImagingType::brandedIntro, "Branded Intros", "star", {"branded intros", "branded intro"},
            {"branded intro", "branded"}},
        {ImagingType::sungImaging, "Sung Imaging", "music.mic", {"sung imaging"}, {"sung imaging", "sung"}},
        {ImagingType::promo, "Station Promos", "megaphone", {"station promos", "station promo"},
            {"station promo", "promo"}},
        {ImagingType::communityAdvert, "Community Adverts", "person.3",
            {"community adverts", "community advert"}, {"community advert", "community ad"}},
        {ImagingType::premiumAdvert, "Premium Adverts", "crown", {"premium adverts", "premium advert"},
            {"premium advert", "premium ad"}},
        {ImagingType::musicBed, "Music Beds", "music.note.list", {"music beds", "mb (music beds)", "mb"},
            {"music bed", "bed", "underscore", "background music"}},
        {ImagingType::musicMix, "Music Mixes", "dial.medium", {"music mixes", "music mix"},
            {"music mix", "mixout", "mix out"}},
        {ImagingType::oob, "Out Of Break", "arrow.right.circle", {"oob (out of break)", "out of break", "oob"},
            {"out of break", "oob"}},
        {ImagingType::tob, "Top Of Hour", "clock", {"toh (top of hour)", "top of hour", "toh"},
            {"top of hour", "toh"}},
        {ImagingType::tandB, "Top & Bed", "bed.double", {"t&b (top & bed)", "top & bed", "t&b"},
            {"top & bed", "t&b"}},
        {ImagingType::gtomega, "GTOMEGA", "antenna.radiowaves.left.and.right", {"gtomega"}, {"gtomega"}},
        {ImagingType::trafficNews, "Traffic & News", "car.fill", {"traffic & news", "traffic and news"},
            {"traffic & news", "traffic and news", "traffic news"}},
        {ImagingType::misc, "Uncategorized", "folder", {}, {}},
    }};
    return facts;
}

const TypeFacts& factsOf(ImagingType type)
{
    return typeFacts()[static_cast<std::size_t>(type)];
}

QStringList toList(const std::vector<const char*>& words)
{
    QStringList list;
    for (const char* word : words) {
        list.append(QString::fromUtf8(word));
    }
    return list;
}

// Tries every keyword of one row before going to the next, so an earlier type wins whatever a
// later one matches: the file name "promo bed" gives promo, although musicBed has "bed". Misc has
// no keywords and is never returned from here.
std::optional<ImagingType> firstTypeMatching(const QString& text, bool byPath)
{
    for (const TypeFacts& facts : typeFacts()) {
        for (const char* keyword : byPath ? facts.pathKeywords : facts.fileNameKeywords) {
            if (text.contains(QString::fromUtf8(keyword))) {
                return facts.type;
            }
        }
    }
    return std::nullopt;
}

// The part of the path that names the file from the outermost listed folder holding it down
// ("Imaging/Sweepers/ID One.mp3"), or the whole path when no listed folder holds it.
QString pathFromOutermostFolder(const QString& path, const QList<QUrl>& folders)
{
    const QString cleanFile = QDir::cleanPath(path);
    QString outermost;
    for (const QUrl& folder : folders) {
        const QString cleanFolder = QDir::cleanPath(folder.path());
        const bool holdsFile = cleanFolder == QStringLiteral("/")
            || cleanFile.startsWith(cleanFolder + u'/');
        // Each folder that holds the file is a leading part of its path, so the shortest is the
        // outermost: "/data/Imaging" with 13 characters beats "/data/Imaging/Sweepers" with 22.
        if (holdsFile && (outermost.isEmpty() || cleanFolder.size() < outermost.size())) {
            outermost = cleanFolder;
        }
    }
    // Root has no name of its own to begin with, so it is treated like no folder at all.
    if (outermost.isEmpty() || outermost == QStringLiteral("/")) {
        return path;
    }
    // For "/data/Imaging" the last slash is at 5, so the text from 6 on keeps the folder's own
    // name: "Imaging/Sweepers/a.mp3".
    const qsizetype nameStart = outermost.lastIndexOf(u'/') + 1;
    return cleanFile.mid(nameStart);
}

// "/Users/studio/Imaging/Sweepers/ID One.mp3" gives "/ users studio imaging sweepers id one.mp3";
// "Imaging/Sweepers/ID One.mp3" gives "imaging sweepers id one.mp3".
QString pathText(const QString& path)
{
    QStringList components;
    if (path.startsWith(u'/')) {
        components.append(QStringLiteral("/"));
    }
    for (const QString& component : path.split(u'/', Qt::SkipEmptyParts)) {
        components.append(component.toLower());
    }
    return components.join(u' ');
}

} // namespace

const std::array<ImagingType, 15>& allImagingTypes()
{
    static const std::array<ImagingType, 15> types = [] {
        std::array<ImagingType, 15> list{};
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i] = typeFacts()[i].type;
        }
        return list;
    }();
    return types;
}

QString rawValue(ImagingType type)
{
    return QString::fromUtf8(factsOf(type).rawValue);
}

QString displayName(ImagingType type)
{
    return rawValue(type);
}

QString iconSymbol(ImagingType type)
{
    return QString::fromUtf8(factsOf(type).icon);
}

// Changing a raw value in the table makes text stored with the old one unrecognised here.
std::optional<ImagingType> imagingTypeFromRawValue(QStringView text)
{
    for (const TypeFacts& facts : typeFacts()) {
        if (text == QString::fromUtf8(facts.rawValue)) {
            return facts.type;
        }
    }
    return std::nullopt;
}

QStringList imagingPathKeywords(ImagingType type)
{
    return toList(factsOf(type).pathKeywords);
}

QStringList imagingFileNameKeywords(ImagingType type)
{
    return toList(factsOf(type).fileNameKeywords);
}

// A path keyword beats any file-name keyword: with "/data/Imaging" listed, "/data/Imaging/Music
// Beds/Promo Sweep.mp3" is searched as "imaging music beds promo sweep.mp3" and gives musicBed,
// though "sweep" in the name alone would give sweeper.
ImagingType inferredImagingType(const QUrl& fileUrl, const QList<QUrl>& imagingFolders)
{
    const QString path = fileUrl.path();
    if (auto type = firstTypeMatching(pathText(pathFromOutermostFolder(path, imagingFolders)), true)) {
        return *type;
    }
    // Only the last extension is dropped: "Promo v1.2.mp3" is searched as "promo v1.2".
    const QString name = QFileInfo(path).completeBaseName().toLower();
    return firstTypeMatching(name, false).value_or(ImagingType::misc);
}

} // namespace kestovane
