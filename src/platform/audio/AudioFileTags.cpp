/*
 * Collects a file's tags, genre, picture and length through TagLib, with the audio decoder as a
 * second source for the length alone. TagLib reads through a stream with a budget, and once
 * opening has used that up, the result is empty and the decoder is skipped. Otherwise the length
 * decides: the file counts as opened when TagLib measured a positive length or the decoder could
 * open it, and without either the tags already read are dropped.
 */
#include "platform/audio/AudioFileTags.h"

#include "platform/audio/AudioDecoder.h"
#include "platform/audio/BudgetedFileStream.h"
#include "platform/audio/EmbeddedArtwork.h"
#include "platform/audio/TagLibTables.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <cmath>
#include <cstdio>

namespace kestovane {

namespace {

QString textOf(const TagLib::String& text)
{
    return QString::fromStdWString(text.toWString());
}

// The first value of a property, kept as it is (an empty tag stays empty); nothing when the
// property is missing.
std::optional<QString> propertyText(const TagLib::PropertyMap& properties, const char* key)
{
    const auto found = properties.find(key);
    if (found == properties.end()) {
        return std::nullopt;
    }
    return found->second.isEmpty() ? QString() : textOf(found->second.front());
}

// Values of white space alone are passed over, so the list " ", " Rock " gives "Rock".
std::optional<QString> firstNonBlank(const TagLib::StringList& values)
{
    for (const TagLib::String& value : values) {
        QString text = textOf(value).trimmed();
        if (!text.isEmpty()) {
            return text;
        }
    }
    return std::nullopt;
}

std::optional<QString> mp4Genre(TagLib::MP4::Tag* tag)
{
    if (!tag) {
        return std::nullopt;
    }
    if (tag->contains("\251gen")) {
        // A genre with only blank values counts as missing, so genreOf() goes on to the ID3v2 tag.
        if (auto text = firstNonBlank(tag->item("\251gen").toStringList())) {
            return text;
        }
    }
    return std::nullopt;
}

// Each of these classes reaches its ID3v2 tag by its own accessor, so the concrete type has to be
// found first. The pointer belongs to the file. Null means there is no such tag to ask, which
// id3v2Genre() accepts.
TagLib::ID3v2::Tag* id3v2TagOf(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        return mpeg->ID3v2Tag();
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        return wav->ID3v2Tag();
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        return aiff->tag();
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        return flac->ID3v2Tag();
    }
    return nullptr;
}

std::optional<QString> id3v2Genre(TagLib::ID3v2::Tag* tag)
{
    if (!tag) {
        return std::nullopt;
    }
    // The property map turns numeric references such as "(17)" into names.
    const TagLib::PropertyMap properties = tag->properties();
    const auto found = properties.find("GENRE");
    return found == properties.end() ? std::nullopt : firstNonBlank(found->second);
}

// Genre in order of preference: the MP4 genre (TagLib reads the predefined genre atom under the
// free-text genre's name), the ID3v2 content type, then any field whose name contains "genre".
std::optional<QString> genreOf(TagLib::File* file, const TagLib::PropertyMap& properties)
{
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        if (auto text = mp4Genre(mp4->tag())) {
            return text;
        }
    }
    if (auto text = id3v2Genre(id3v2TagOf(file))) {
        return text;
    }
    // Reached when the sources above are missing or blank. The map is ordered by key and the first
    // usable value wins: with a blank GENRE and a SUBGENRE of "Dub", the result is "Dub".
    for (const auto& [key, values] : properties) {
        if (textOf(key).contains(QLatin1String("genre"), Qt::CaseInsensitive)) {
            if (auto text = firstNonBlank(values)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::optional<double> validSeconds(double seconds)
{
    // NaN already fails the comparison with 0, which leaves infinity for isfinite() to reject.
    if (seconds > 0 && std::isfinite(seconds)) {
        return seconds;
    }
    return std::nullopt;
}

// The container's own length, for files TagLib cannot measure.
std::optional<double> decoderDuration(const QString& path, bool* opened)
{
    AudioDecoder decoder;
    if (decoder.open(path) != AudioDecodeStatus::ok) {
        return std::nullopt;
    }
    *opened = true;
    // The flag is set before the length is judged, so a file that the decoder opens but that
    // states no usable length still counts as audio.
    return validSeconds(decoder.info().statedDurationSeconds);
}

} // namespace

AudioFileTags readAudioFileTags(const QString& path, const TagReadBudget& budget)
{
    AudioFileTags tags;
    // A FIFO or a device is never read as a song.
    if (!QFileInfo(path).isFile()) {
        return tags;
    }
    prepareTagLibTables();
    const QByteArray fileName = QFile::encodeName(path);
    BudgetedFileStream stream(fileName.constData(), budget);
    if (!stream.isOpen()) {
        return tags;
    }
    // The reference borrows the stream and does not own it. The stream is declared first and so is
    // destroyed last.
    TagLib::FileRef reference(&stream, true, TagLib::AudioProperties::Average);
    // Tested before the reference is looked at, since what was parsed when the budget ran out may
    // be incomplete.
    if (stream.exhausted()) {
        // The decoder is not asked either: it would read on through the same file.
        std::fprintf(stdout, "Tags: reading %s took more than its budget; it is listed by its file name\n",
            path.toUtf8().constData());
        std::fflush(stdout);
        return tags;
    }
    if (!reference.isNull() && reference.file()->isValid()) {
        TagLib::File* file = reference.file();
        const TagLib::PropertyMap properties = file->properties();
        tags.title = propertyText(properties, "TITLE");
        tags.artist = propertyText(properties, "ARTIST");
        tags.albumName = propertyText(properties, "ALBUM");
        tags.genre = genreOf(file, properties);
        tags.artwork = embeddedArtworkOf(file);
        if (const TagLib::AudioProperties* audio = file->audioProperties()) {
            // The division is in floating point, so 1500 ms gives 1.5. A length of 0 gives
            // nothing, which sends the file on to the decoder below.
            tags.durationSeconds = validSeconds(audio->lengthInMilliseconds() / 1000.0);
        }
        tags.opened = tags.durationSeconds.has_value();
    }
    if (!tags.durationSeconds) {
        bool decoderOpened = false;
        tags.durationSeconds = decoderDuration(path, &decoderOpened);
        tags.opened = tags.opened || decoderOpened;
    }
    // Tags alone do not make a file audio: a title or picture found above is discarded here when
    // no length was measured and the decoder failed too.
    if (!tags.opened) {
        return AudioFileTags{};
    }
    return tags;
}

} // namespace kestovane
