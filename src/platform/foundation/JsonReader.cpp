#include "platform/foundation/JsonReader.h"

#include "platform/foundation/SharedTextPool.h"

#include <algorithm>

namespace kestovane {

JsonReader::JsonReader(const QJsonObject& object, QString path)
    : m_status(std::move(path)), m_ownTree(JsonTree::parse(toCompactJson(object)))
{
    m_object = m_ownTree->root();
}

namespace {

bool isAscii(std::string_view bytes)
{
    unsigned char seen = 0;
    for (const char byte : bytes) {
        seen |= static_cast<unsigned char>(byte);
    }
    return seen < 0x80;
}

std::uint64_t keyFilterBit(std::size_t length, uchar first)
{
    return std::uint64_t(1) << ((length * 31 + first) & 63);
}

} // namespace

void JsonReader::indexKeys() const
{
    std::uint64_t filter = 0;
    bool plain = true;
    for (qsizetype i = 0, count = m_object.isObject() ? m_object.size() : 0; i < count && plain; ++i) {
        const JsonNode name = m_object.keyAt(i);
        const std::string_view raw = name.rawText();
        plain = !name.hasEscapes() && !raw.empty() && isAscii(raw);
        const std::uint64_t bit = plain ? keyFilterBit(raw.size(), uchar(raw.front())) : 0;
        if ((filter & bit) != 0) {
            // Two keys alike in length and first byte: told apart by their text.
            for (qsizetype earlier = 0; earlier < i && plain; ++earlier) {
                plain = m_object.keyAt(earlier).rawText() != raw;
            }
        }
        filter |= bit;
    }
    m_keyFilter = filter;
    m_plainKeys = plain;
}

std::optional<JsonNode> JsonReader::member(const QString& key) const
{
    if (!m_keyFilter) {
        indexKeys();
    }
    if (!m_plainKeys) {
        return m_object.member(key); // the last of two equal keys counts
    }
    // Every key of the object is ASCII, so it is the same bytes in the file as in a text; only a
    // key of the length and first letter asked for can be it (a text that is not ASCII is none
    // of them).
    if (key.isEmpty() || (*m_keyFilter & keyFilterBit(std::size_t(key.size()), uchar(key.front().unicode()))) == 0) {
        return std::nullopt;
    }
    // A record is read in the order it was written: the key asked for is most often the one after
    // the last key found.
    const qsizetype count = m_object.size();
    for (qsizetype step = 0, i = m_nextKey; step < count; ++step, i = i + 1 < count ? i + 1 : 0) {
        const std::string_view raw = m_object.keyAt(i).rawText();
        if (raw.size() == std::size_t(key.size()) && QLatin1StringView(raw.data(), qsizetype(raw.size())) == key) {
            m_nextKey = i + 1 < count ? i + 1 : 0;
            return m_object.valueAt(i);
        }
    }
    return std::nullopt;
}

bool JsonReader::has(const QString& key) const
{
    const std::optional<JsonNode> json = member(key);
    return json && !json->isNull();
}

std::optional<JsonNode> JsonReader::present(const QString& key, bool required)
{
    std::optional<JsonNode> json = member(key);
    if (!json || json->isNull()) {
        if (required) {
            m_status.failKey(key, QStringLiteral("is missing"));
        }
        return std::nullopt;
    }
    return json;
}

std::optional<QString> JsonReader::sharedText(const QString& key, bool required)
{
    const std::optional<JsonNode> json = present(key, required);
    if (!json) {
        return std::nullopt;
    }
    if (!json->isString()) {
        m_status.failKind(key, JsonCodec<QString>::kind);
        return std::nullopt;
    }
    return SharedTextPool::textOf(*json);
}

} // namespace kestovane
