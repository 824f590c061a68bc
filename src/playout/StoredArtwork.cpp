/*
 * Keeps, for one file, the storable form of each picture and the place of its Base64 text in that
 * file. beginWrite() opens the file the last write left if it is still the same one, storedText()
 * reads texts back from it or encodes them, and endWrite() makes the newly noted places current
 * only when the file was replaced. After a failed write the old places therefore still match the
 * old file.
 */
#include "playout/StoredArtwork.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestovane {

// Covers a write that was begun but never ended, which would leave the descriptor open.
StoredArtwork::~StoredArtwork()
{
    closeSource();
}

StoredArtwork::Kept& StoredArtwork::kept(const QByteArray& artwork)
{
    auto found = m_kept.find(artwork.constData());
    // The address alone is not enough, since two arrays can start at the same byte with different
    // lengths; a differing size replaces the entry. A picture of exactly 1048576 bytes is kept as
    // it is, one byte more is scaled. A failed scaling is remembered too, so it is not tried again
    // while the entry lives.
    if (found == m_kept.end() || found->original.size() != artwork.size()) {
        found = m_kept.insert(artwork.constData(),
            {artwork, artwork.size() <= kLargestStoredArtwork ? std::optional<QByteArray>(artwork) : scaledDown(artwork)});
    }
    found->used = true;
    return *found;
}

std::optional<QByteArray> StoredArtwork::storable(const QByteArray& artwork)
{
    return kept(artwork).storable;
}

std::optional<StoredArtwork::FileState> StoredArtwork::stateOf(const QString& path, int descriptor)
{
    struct stat status {};
    // With a descriptor the answer is about the file already open, even if the path has since come
    // to name another.
    if ((descriptor >= 0 ? ::fstat(descriptor, &status) : ::stat(QFile::encodeName(path).constData(), &status)) != 0) {
        return std::nullopt;
    }
    return FileState{path, quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
        qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

void StoredArtwork::beginWrite(const QString& path)
{
    closeSource();
    m_writing = path;
    if (m_written && !path.isEmpty() && m_written->path == path) {
        m_source = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        // Checked after opening, on the descriptor itself, so the file compared is the file read
        // later. A failed fstat gives no state, which also counts as different.
        if (m_source >= 0 && stateOf(path, m_source) != m_written) {
            closeSource();
        }
    }
    // Without a source the old places mean nothing, so they are dropped together with the state
    // they belong to.
    if (m_source < 0) {
        m_written.reset();
        for (Kept& entry : m_kept) {
            entry.textAt = -1;
        }
    }
}

std::optional<qsizetype> StoredArtwork::storedSize(const QByteArray& artwork)
{
    const Kept& entry = kept(artwork);
    return entry.storable ? std::optional<qsizetype>(entry.storable->size()) : std::nullopt;
}

std::string_view StoredArtwork::storedText(const QByteArray& artwork, qint64 at)
{
    Kept& entry = kept(artwork);
    std::optional<std::string_view> text = textFromFile(entry);
    size_t hash = text ? qHash(QByteArrayView(text->data(), qsizetype(text->size()))) : 0;
    // The hash catches a place that holds other text than was written; the picture is then encoded
    // afresh into the same buffer.
    if (!text || hash != entry.textHash) {
        m_text.resize(0); // keeps its room
        appendBase64(m_text, entry.storable.value_or(QByteArray()));
        text = std::string_view(m_text.constData(), std::size_t(m_text.size()));
        hash = qHash(QByteArrayView(m_text));
    }
    // Held apart from textAt until endWrite(), because the source being read is still the old
    // file.
    entry.newTextAt = at;
    entry.newTextHash = hash;
    return *text;
}

// The text between the quotes the last write put around it, read back from that file into
// m_text.
std::optional<std::string_view> StoredArtwork::textFromFile(const Kept& entry)
{
    if (m_source < 0 || entry.textAt < 1 || !entry.storable) {
        return std::nullopt;
    }
    // Four characters for each three bytes begun: 4 bytes give 6 / 3 * 4 = 8. The two extra are
    // the quotes, so a text at byte 101 is read from byte 100.
    const qsizetype length = (entry.storable->size() + 2) / 3 * 4;
    m_text.resize(length + 2);
    qsizetype got = 0;
    while (got < m_text.size()) {
        const ssize_t read = ::pread(m_source, m_text.data() + got, std::size_t(m_text.size() - got), entry.textAt - 1 + got);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return std::nullopt;
        }
        got += read;
    }
    if (m_text.front() != '"' || m_text.back() != '"') {
        return std::nullopt;
    }
    return std::string_view(m_text.constData() + 1, std::size_t(length));
}

void StoredArtwork::endWrite(bool replaced)
{
    closeSource();
    if (replaced) {
        for (Kept& entry : m_kept) {
            entry.textAt = entry.newTextAt;
            entry.textHash = entry.newTextHash;
        }
    }
    // Has to follow the copying above, as it clears newTextAt for the next write.
    forgetUnused();
    if (replaced) {
        m_written = m_writing.isEmpty() ? std::nullopt : stateOf(m_writing, -1);
    }
}

void StoredArtwork::forgetUnused()
{
    m_kept.removeIf([](const auto& entry) { return !entry.value().used; });
    for (Kept& entry : m_kept) {
        entry.newTextAt = -1;
        entry.used = false;
    }
}

void StoredArtwork::closeSource()
{
    if (m_source >= 0) {
        ::close(m_source);
        m_source = -1;
    }
}

void StoredArtwork::appendBase64(QByteArray& out, const QByteArray& bytes)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const qsizetype start = out.size();
    // Grown before the pointer is taken, since resizing may move the bytes.
    out.resize(start + (bytes.size() + 2) / 3 * 4);
    char* to = out.data() + start;
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const quint32 group = quint32(from[i]) << 16 | quint32(from[i + 1]) << 8 | from[i + 2];
        *to++ = alphabet[group >> 18];
        *to++ = alphabet[group >> 12 & 63];
        *to++ = alphabet[group >> 6 & 63];
        *to++ = alphabet[group & 63];
    }
    // One or two bytes left over still give four characters: the single byte 77 becomes "TQ==",
    // and 77, 97 become "TWE=".
    if (const qsizetype rest = bytes.size() - whole) {
        const quint32 group = quint32(from[whole]) << 16 | (rest == 2 ? quint32(from[whole + 1]) << 8 : 0);
        *to++ = alphabet[group >> 18];
        *to++ = alphabet[group >> 12 & 63];
        *to++ = rest == 2 ? alphabet[group >> 6 & 63] : '=';
        *to++ = '=';
    }
}

std::optional<QByteArray> StoredArtwork::scaledDown(const QByteArray& artwork)
{
    QImage image = QImage::fromData(artwork);
    if (image.isNull()) {
        return std::nullopt;
    }
    // JPEG cannot hold transparency, so pictures with an alpha channel go to PNG.
    const char* format = image.hasAlphaChannel() ? "PNG" : "JPEG";
    for (int side = kScaledArtworkSide; side >= 16; side /= 2) {
        // Never enlarges: an 800 x 600 picture is first saved at its own size, and only if that is
        // too large scaled to 512 x 384. Each pass starts from the previous result.
        if (image.width() > side || image.height() > side) {
            image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, format, 85) && bytes.size() <= kLargestStoredArtwork) {
            return bytes;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
