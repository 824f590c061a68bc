#include "platform/audio/EmbeddedArtwork.h"

#include "platform/audio/BudgetedFileStream.h"
#include "platform/audio/TagLibTables.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace kestovane {

namespace {

// Gathers the pictures of a file in tag order: only the first one with bytes, or all of them.
class PictureCollector {
public:
    explicit PictureCollector(bool all) : m_all(all) {}

    // True once the collector needs no more pictures.
    bool done() const { return !m_all && !m_pictures.isEmpty(); }

    void add(const TagLib::ByteVector& data)
    {
        if (!done() && !data.isEmpty()) {
            m_pictures.append(QByteArray(data.data(), qsizetype(data.size())));
        }
    }

    QList<QByteArray> take() { return std::move(m_pictures); }

private:
    bool m_all;
    QList<QByteArray> m_pictures;
};

void fromId3v2(TagLib::ID3v2::Tag* tag, PictureCollector& pictures)
{
    if (!tag) {
        return;
    }
    for (TagLib::ID3v2::Frame* frame : tag->frameList("APIC")) {
        if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            pictures.add(picture->picture());
        }
    }
}

void fromPictures(const TagLib::List<TagLib::FLAC::Picture*>& list, PictureCollector& pictures)
{
    for (TagLib::FLAC::Picture* picture : list) {
        pictures.add(picture->data());
    }
}

void fromXiph(TagLib::Ogg::XiphComment* comment, PictureCollector& pictures)
{
    if (comment) {
        fromPictures(comment->pictureList(), pictures);
    }
}

void fromMp4(TagLib::MP4::Tag* tag, PictureCollector& pictures)
{
    if (!tag || !tag->contains("covr")) {
        return;
    }
    for (const TagLib::MP4::CoverArt& cover : tag->item("covr").toCoverArtList()) {
        pictures.add(cover.data());
    }
}

// An APE cover item holds a file name, a NUL, then the image bytes.
void fromApe(TagLib::APE::Tag* tag, PictureCollector& pictures)
{
    if (!tag) {
        return;
    }
    const TagLib::APE::ItemListMap& items = tag->itemListMap();
    const auto cover = items.find("COVER ART (FRONT)");
    if (cover == items.end() || cover->second.type() != TagLib::APE::Item::Binary) {
        return;
    }
    const TagLib::ByteVector data = cover->second.binaryData();
    const int nameEnd = data.find('\0');
    if (nameEnd >= 0) {
        pictures.add(data.mid(static_cast<unsigned int>(nameEnd) + 1));
    }
}

void fromFile(TagLib::File* file, PictureCollector& pictures)
{
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
        fromId3v2(mpeg->ID3v2Tag(), pictures);
        fromApe(mpeg->APETag(), pictures);
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) {
        fromMp4(mp4->tag(), pictures);
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
        fromPictures(flac->pictureList(), pictures);
        fromXiph(flac->xiphComment(), pictures);
        fromId3v2(flac->ID3v2Tag(), pictures);
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(file)) {
        fromApe(ape->APETag(), pictures);
    } else if (auto* wavPack = dynamic_cast<TagLib::WavPack::File*>(file)) {
        fromApe(wavPack->APETag(), pictures);
    } else if (auto* musepack = dynamic_cast<TagLib::MPC::File*>(file)) {
        fromApe(musepack->APETag(), pictures);
    } else if (auto* xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(file->tag())) {
        // Vorbis, Opus, Speex and Ogg FLAC all keep their pictures in the Xiph comment.
        fromXiph(xiph, pictures);
    } else if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
        fromId3v2(wav->ID3v2Tag(), pictures);
    } else if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*>(file)) {
        fromId3v2(aiff->tag(), pictures);
    }
}

// The file opened for its tags only, or nothing for a file that is not a regular audio file.
template <typename Use>
auto withOpenedFile(const QString& path, Use use) -> decltype(use(static_cast<TagLib::File*>(nullptr)))
{
    // TagLib would block on a FIFO or read a device; only regular files are audio files here.
    if (!QFileInfo(path).isFile()) {
        return {};
    }
    // Audio properties are not needed, so their (sometimes whole-file) scan is skipped; the search
    // for tags is bounded all the same.
    prepareTagLibTables();
    const QByteArray fileName = QFile::encodeName(path);
    BudgetedFileStream stream(fileName.constData(), TagReadBudget{});
    if (!stream.isOpen()) {
        return {};
    }
    TagLib::FileRef reference(&stream, false);
    if (stream.exhausted() || reference.isNull() || !reference.file()->isValid()) {
        return {};
    }
    return use(reference.file());
}

} // namespace

std::optional<QByteArray> embeddedArtworkOf(TagLib::File* file)
{
    PictureCollector pictures(false);
    fromFile(file, pictures);
    QList<QByteArray> found = pictures.take();
    if (found.isEmpty()) {
        return std::nullopt;
    }
    return found.takeFirst();
}

QList<QByteArray> readEmbeddedPictures(const QString& path)
{
    return withOpenedFile(path, [](TagLib::File* file) {
        PictureCollector pictures(true);
        fromFile(file, pictures);
        return pictures.take();
    });
}

std::optional<QByteArray> readEmbeddedArtwork(const QString& path)
{
    return withOpenedFile(path, [](TagLib::File* file) { return embeddedArtworkOf(file); });
}

} // namespace kestovane
