#include "platform/foundation/JsonReader.h"

#include <algorithm>

namespace kestovane {

JsonReader::JsonReader(const QJsonObject& object, QString path)
    : m_status(std::move(path)), m_ownTree(JsonTree::parse(toCompactJson(object)))
{
    m_object = m_ownTree->root();
}

namespace {

std::uint64_t keyFilterBit(std::size_t length, uchar first)
{
    return std::uint64_t(1) << ((length * 31 + first) & 63);
}

} // namespace

bool JsonReader::mayHold(const QString& key) const
{
    if (!m_keyFilter) {
        std::uint64_t filter = 0;
        for (qsizetype i = 0, count = m_object.isObject() ? m_object.size() : 0; i < count; ++i) {
            const JsonNode name = m_object.keyAt(i);
            const std::string_view raw = name.rawText();
            if (name.hasEscapes() || raw.empty()) {
                filter = ~std::uint64_t(0);
                break;
            }
            filter |= keyFilterBit(raw.size(), uchar(raw.front()));
        }
        m_keyFilter = filter;
    }
    if (key.isEmpty() || !std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
        return true;
    }
    // An ASCII key is the same bytes in the file: only a key of its length and first letter can be it.
    return (*m_keyFilter & keyFilterBit(std::size_t(key.size()), uchar(key.front().unicode()))) != 0;
}

std::optional<JsonNode> JsonReader::member(const QString& key) const
{
    return mayHold(key) ? m_object.member(key) : std::nullopt;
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

} // namespace kestovane
