#pragma once

#include <QString>
#include <QUrl>

// The pieces of offering an imaging folder's sub-folders as categories.
namespace kestovane {

// One sub-folder offered as a category, named after the sub-folder. Never stored.
struct ImagingFolderCategorySuggestion {
    QUrl folderURL;
    QString categoryName;
    int audioFileCount = 0; // at least 1

    QString id() const { return folderURL.path(); }
    friend bool operator==(const ImagingFolderCategorySuggestion&, const ImagingFolderCategorySuggestion&) = default;
};

// The audio files in the folder and every folder below it; hidden files and folders are passed
// over. 0 for a folder that does not exist or cannot be read. Any thread.
int countImagingAudioFiles(const QUrl& folder);

// The symbol of a category made from a sub-folder, from words in its (trimmed) name: "star.fill"
// for "branded" or "intro", "waveform" for "sweeper" or "sting", and so on; "folder.fill" when
// no word is found. Plain substrings: "Headlines" contains "ad".
QString imagingCategoryIconSymbol(const QString& name);

} // namespace kestovane
