#include "platform/audio/EmbeddedArtwork.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace kestovane {

namespace {

std::optional<QByteArray> bytesOf(const TagLib::ByteVector& data)
{
    if (data.isEmpty()) {
        return std::nullopt;
    }
    return QByteArray(data.data(), qsizetype(data.size()));
}

std::optional<QByteArray> fromId3v2(TagLib::ID3v2::Tag* tag)
{
    if (!tag) {
        return std::nullopt;
    }
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            if (auto bytes = bytesOf(picture->picture())) {
                return bytes;
            }
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> fromPictures(const TagLib::List<TagLib::FLAC::Picture*>& pictures)
{
    for (TagLib::FLAC::Picture* picture : pictures) {
        if (auto bytes = bytesOf(picture->data())) {
            return bytes;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> fromXiph(TagLib::Ogg::XiphComment* comment)
{
    return comment ? fromPictures(comment->pictureList()) : std::nullopt;
}

std::optional<QByteArray> fromMp4(TagLib::MP4::Tag* tag)
{
    if (!tag || !tag->contains("covr")) {
        return std::nullopt;
    }
    for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
        if (auto bytes = bytesOf(cover.data())) {
            return bytes;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> fromFlac(TagLib::FLAC::File* file)
{
    if (auto bytes = fromPictures(file->pictureList())) {
        return bytes;
    }
    if (auto bytes = fromXiph(file->xiphComment())) {
        return bytes;
    }
    return fromId3v2(file->ID3v2Tag());
}

std::optional<QByteArray> artworkOf(TagLib::File* file)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        return fromId3v2(mpeg->ID3v2Tag());
    }
    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        return fromMp4(mp4->tag());
    }
    if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        return fromFlac(flac);
    }
    // Vorbis, Opus, Speex and Ogg FLAC all keep their pictures in the Xiph comment.
    if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        return fromXiph(xiph);
    }
    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        return fromId3v2(wav->ID3v2Tag());
    }
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        return fromId3v2(aiff->tag());
    }
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> readEmbeddedArtwork(const QString& path)
{
    // TagLib would block on a FIFO or read a device; only regular files are audio files here.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    // Audio properties are not needed, so their (sometimes whole-file) scan is skipped.
    TagLib::FileRef reference(QFile::encodeName(path).constData(), false);
    if (reference.isNull() || !reference.file()->isValid()) {
        return std::nullopt;
    }
    return artworkOf(reference.file());
}

} // namespace kestovane
