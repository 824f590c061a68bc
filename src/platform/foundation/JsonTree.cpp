#include "platform/foundation/JsonTree.h"

#include "platform/foundation/HugePages.h"
#include "platform/foundation/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <simdjson.h>

#include <cstring>

namespace kestovane {

namespace ondemand = simdjson::ondemand;

namespace {

// Qt's parser refuses a document nested deeper than this.
constexpr int kDeepestNesting = 1024;
constexpr std::size_t kMostValuesReservedUpFront = std::size_t(8) << 20;

bool startsWithByteOrderMark(const QByteArray& text)
{
    return text.size() >= 3 && uchar(text[0]) == 0xEF && uchar(text[1]) == 0xBB && uchar(text[2]) == 0xBF;
}

// Writes raw control characters inside strings as \u escapes. JSON wants them escaped, and
// simdjson refuses them, but Qt's parser (what earlier versions read with) lets them through.
QByteArray withControlCharactersEscaped(const QByteArray& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(text.size() + 64);
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString && c == '\\' && i + 1 < text.size()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c == '"') {
            inString = !inString;
        } else if (inString && uchar(c) < 0x20) {
            out += "\\u00";
            out += kHex[uchar(c) >> 4];
            out += kHex[uchar(c) & 0xF];
            continue;
        }
        out += c;
    }
    return out;
}

QString qtParseError(const QByteArray& text, const char* fallback)
{
    QJsonParseError error;
    QJsonDocument::fromJson(text, &error);
    if (error.error == QJsonParseError::NoError) {
        return QString::fromLatin1(fallback);
    }
    return QStringLiteral("%1 at offset %2").arg(error.errorString()).arg(error.offset);
}

} // namespace

// Walks the document once with simdjson and records every value in the tree.
class JsonTreeBuilder {
public:
    explicit JsonTreeBuilder(JsonTree& tree) : m_tree(tree) {}

    // False when the text is not JSON (or holds raw control characters: `controlCharacters`).
    bool build(const char* text, std::size_t length, std::size_t capacity, bool& controlCharacters)
    {
        m_textEnd = text + length;
        ondemand::parser parser;
        if (parser.allocate(length, kDeepestNesting + 8) != simdjson::SUCCESS) {
            return false;
        }
        ondemand::document document;
        const simdjson::error_code started = parser.iterate(text, length, capacity).get(document);
        controlCharacters = started == simdjson::UNESCAPED_CHARS;
        if (started != simdjson::SUCCESS) {
            return false;
        }
        ondemand::json_type type;
        if (document.type().get(type) != simdjson::SUCCESS) {
            return false;
        }
        // Room for about one value per eight bytes of text, so that a file of many small values
        // never copies its list while it grows; pages that stay unused are never touched.
        const std::size_t expected = std::min<std::size_t>(length / 8 + 16, kMostValuesReservedUpFront);
        m_tree.m_nodes.reserve(expected);
        m_tree.m_children.reserve(expected);
        adviseHugePages(m_tree.m_nodes.data(), m_tree.m_nodes.capacity() * sizeof(JsonTree::Node));
        adviseHugePages(m_tree.m_children.data(), m_tree.m_children.capacity() * sizeof(std::uint32_t));
        m_pending.reserve(64);
        std::optional<std::uint32_t> root;
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            if (document.get_object().get(object) == simdjson::SUCCESS) {
                root = addObject(object, 1);
            }
        } else if (type == ondemand::json_type::array) {
            ondemand::array array;
            if (document.get_array().get(array) == simdjson::SUCCESS) {
                root = addArray(array, 1);
            }
        }
        // Anything after the top-level value is garbage (the location is only known inside the text).
        const char* trailing = nullptr;
        return root && document.current_location().get(trailing) != simdjson::SUCCESS;
    }

private:
    std::uint32_t newNode(JsonNode::Kind kind)
    {
        m_tree.m_nodes.emplace_back().kind = kind;
        return std::uint32_t(m_tree.m_nodes.size() - 1);
    }

    JsonTree::Node& node(std::uint32_t index) { return m_tree.m_nodes[index]; }

    // Moves the children gathered since `mark` into the tree, right after one another.
    void closeContainer(std::uint32_t index, std::size_t mark, std::uint32_t count)
    {
        node(index).first = std::uint32_t(m_tree.m_children.size());
        node(index).size = count;
        m_tree.m_children.insert(m_tree.m_children.end(), m_pending.begin() + std::ptrdiff_t(mark), m_pending.end());
        m_pending.resize(mark);
    }

    std::optional<std::uint32_t> addObject(ondemand::object& object, int depth)
    {
        if (depth > kDeepestNesting) {
            return std::nullopt;
        }
        const std::uint32_t index = newNode(JsonNode::Kind::Object);
        const std::size_t mark = m_pending.size();
        std::uint32_t count = 0;
        for (auto field : object) {
            ondemand::raw_json_string key;
            if (field.key().get(key) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::optional<std::uint32_t> keyIndex = addKey(key.raw());
            if (!keyIndex) {
                return std::nullopt;
            }
            ondemand::value value;
            if (field.value().get(value) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::optional<std::uint32_t> valueIndex = addValue(value, depth);
            if (!valueIndex) {
                return std::nullopt;
            }
            m_pending.push_back(*keyIndex);
            m_pending.push_back(*valueIndex);
            ++count;
        }
        closeContainer(index, mark, count);
        return index;
    }

    std::optional<std::uint32_t> addArray(ondemand::array& array, int depth)
    {
        if (depth > kDeepestNesting) {
            return std::nullopt;
        }
        const std::uint32_t index = newNode(JsonNode::Kind::Array);
        const std::size_t mark = m_pending.size();
        std::uint32_t count = 0;
        for (auto element : array) {
            ondemand::value value;
            if (element.get(value) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::optional<std::uint32_t> valueIndex = addValue(value, depth);
            if (!valueIndex) {
                return std::nullopt;
            }
            m_pending.push_back(*valueIndex);
            ++count;
        }
        closeContainer(index, mark, count);
        return index;
    }

    std::optional<std::uint32_t> addValue(ondemand::value& value, int depth)
    {
        ondemand::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS) {
            // Not the start of any strict JSON value; Qt also reads numbers such as ".5".
            return addLenientNumber(value.raw_json_token());
        }
        switch (type) {
        case ondemand::json_type::object: {
            ondemand::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            return addObject(object, depth + 1);
        }
        case ondemand::json_type::array: {
            ondemand::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            return addArray(array, depth + 1);
        }
        case ondemand::json_type::string:
            return addString(value.raw_json_token());
        case ondemand::json_type::number:
            return addNumber(value);
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::uint32_t index = newNode(JsonNode::Kind::Bool);
            node(index).boolean = flag;
            return index;
        }
        case ondemand::json_type::null: {
            bool null = false;
            if (value.is_null().get(null) != simdjson::SUCCESS || !null) {
                return std::nullopt;
            }
            return newNode(JsonNode::Kind::Null);
        }
        }
        return std::nullopt;
    }

    // The text of a key whose body starts at `body` (after the opening quote). The end is the
    // first quote not escaped; the text was checked by simdjson, so one is there.
    std::optional<std::uint32_t> addKey(const char* body)
    {
        const char* end = body;
        bool escaped = false;
        for (;;) {
            const char* quote = static_cast<const char*>(std::memchr(end, '"', std::size_t(m_textEnd - end)));
            if (!quote) {
                return std::nullopt;
            }
            const char* backslashes = quote;
            while (backslashes > end && backslashes[-1] == '\\') {
                --backslashes;
            }
            if (!escaped && std::memchr(end, '\\', std::size_t(quote - end))) {
                escaped = true;
            }
            end = quote;
            if ((quote - backslashes) % 2 == 0) {
                break;
            }
            ++end; // an escaped quote: look on
        }
        return addRawText(std::string_view(body, std::size_t(end - body)), escaped);
    }

    // A string value from its token: the quoted text up to the next structural character, so
    // its end is known without reading it through (artwork strings are hundreds of kilobytes).
    std::optional<std::uint32_t> addString(std::string_view token)
    {
        while (!token.empty() && token.back() != '"') {
            token.remove_suffix(1); // white space before the next structural character
        }
        if (token.size() < 2 || token.front() != '"') {
            return std::nullopt;
        }
        const std::string_view raw = token.substr(1, token.size() - 2);
        const bool escaped = std::memchr(raw.data(), '\\', raw.size()) != nullptr;
        return addRawText(raw, escaped);
    }

    std::optional<std::uint32_t> addRawText(std::string_view raw, bool escaped)
    {
        if (escaped && !unescapeJsonText(raw, nullptr)) {
            return std::nullopt;
        }
        const std::uint32_t index = newNode(JsonNode::Kind::String);
        node(index).text = raw.data();
        node(index).size = std::uint32_t(raw.size());
        node(index).escaped = escaped;
        return index;
    }

    std::optional<std::uint32_t> addNumber(ondemand::value& value)
    {
        const std::string_view token = value.raw_json_token();
        ondemand::number number;
        if (value.get_number().get(number) != simdjson::SUCCESS) {
            return addLenientNumber(token);
        }
        switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
            return addWhole(number.get_int64());
        case ondemand::number_type::unsigned_integer:
            return addDouble(double(number.get_uint64()));
        case ondemand::number_type::floating_point_number:
            if (number.get_double() == 0.0) {
                // simdjson reads an underflow as 0, which Qt refuses.
                return addLenientNumber(token);
            }
            return addDouble(number.get_double());
        }
        return std::nullopt;
    }

    std::optional<std::uint32_t> addLenientNumber(std::string_view token)
    {
        const std::optional<JsonNumber> number = parseJsonNumber(token);
        if (!number) {
            return std::nullopt;
        }
        return number->integer ? addWhole(number->whole) : addDouble(number->value);
    }

    std::uint32_t addWhole(qint64 whole)
    {
        const std::uint32_t index = newNode(JsonNode::Kind::Number);
        node(index).integer = true;
        node(index).whole = whole;
        return index;
    }

    std::uint32_t addDouble(double value)
    {
        if (const std::optional<qint64> whole = wholeNumberOf(value)) {
            return addWhole(*whole); // as Qt keeps a number without fraction
        }
        const std::uint32_t index = newNode(JsonNode::Kind::Number);
        node(index).number = value;
        return index;
    }

    JsonTree& m_tree;
    // Children of the containers being read, innermost last.
    std::vector<std::uint32_t> m_pending;
    const char* m_textEnd = nullptr;
};

} // namespace kestovane

namespace kestovane {

std::shared_ptr<const JsonTree> JsonTree::parse(QByteArray text)
{
    std::shared_ptr<JsonTree> tree(new JsonTree);
    // simdjson reads a little past the end of the text; the room is made in place (realloc).
    text.reserve(text.size() + qsizetype(simdjson::SIMDJSON_PADDING));
    tree->m_text = std::move(text);
    for (int attempt = 0; attempt < 2; ++attempt) {
        tree->m_nodes.clear();
        tree->m_children.clear();
        const QByteArray& bytes = tree->m_text;
        const std::size_t skipped = startsWithByteOrderMark(bytes) ? 3 : 0;
        JsonTreeBuilder builder(*tree);
        bool controlCharacters = false;
        if (builder.build(bytes.constData() + skipped, std::size_t(bytes.size()) - skipped,
                std::size_t(bytes.capacity()) - skipped, controlCharacters)) {
            return tree;
        }
        if (!controlCharacters || attempt > 0) {
            break;
        }
        QByteArray escaped = withControlCharactersEscaped(bytes);
        escaped.reserve(escaped.size() + qsizetype(simdjson::SIMDJSON_PADDING));
        tree->m_text = std::move(escaped);
    }
    tree->m_nodes.clear();
    tree->m_children.clear();
    tree->m_error = qtParseError(tree->m_text, "the text is not JSON");
    tree->m_nodes.emplace_back();
    return tree;
}

JsonNode JsonTree::root() const
{
    return JsonNode(this, 0);
}

JsonNode::Kind JsonNode::kind() const
{
    return m_tree ? m_tree->m_nodes[m_index].kind : Kind::Null;
}

bool JsonNode::toBool() const
{
    return isBool() && m_tree->m_nodes[m_index].boolean;
}

double JsonNode::toDouble() const
{
    if (!isNumber()) {
        return 0.0;
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    return node.integer ? double(node.whole) : node.number;
}

std::optional<qint64> JsonNode::toInteger() const
{
    if (!isNumber()) {
        return std::nullopt;
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    return node.integer ? std::optional<qint64>(node.whole) : wholeNumberOf(node.number);
}

std::string_view JsonNode::rawText() const
{
    if (!isString()) {
        return {};
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    return {node.text, node.size};
}

bool JsonNode::hasEscapes() const
{
    return isString() && m_tree->m_nodes[m_index].escaped;
}

QByteArray JsonNode::utf8() const
{
    const std::string_view raw = rawText();
    if (!hasEscapes()) {
        return QByteArray(raw.data(), qsizetype(raw.size()));
    }
    QByteArray text;
    unescapeJsonText(raw, &text); // checked when parsed
    return text;
}

QString JsonNode::toString() const
{
    const std::string_view raw = rawText();
    if (!hasEscapes()) {
        return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    }
    return QString::fromUtf8(utf8());
}

qsizetype JsonNode::size() const
{
    return isArray() || isObject() ? qsizetype(m_tree->m_nodes[m_index].size) : 0;
}

JsonNode JsonNode::at(qsizetype index) const
{
    if (!isArray() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_children[m_tree->m_nodes[m_index].first + std::size_t(index)]);
}

JsonNode JsonNode::keyAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_children[m_tree->m_nodes[m_index].first + 2 * std::size_t(index)]);
}

JsonNode JsonNode::valueAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_children[m_tree->m_nodes[m_index].first + 2 * std::size_t(index) + 1]);
}

bool JsonNode::keyEquals(std::uint32_t keyIndex, const QString& key) const
{
    const JsonTree::Node& node = m_tree->m_nodes[keyIndex];
    const std::string_view raw(node.text, node.size);
    if (!node.escaped && raw.size() == std::size_t(key.size())) {
        bool ascii = true;
        for (const char c : raw) {
            ascii = ascii && uchar(c) < 0x80;
        }
        if (ascii) {
            return QLatin1StringView(raw.data(), qsizetype(raw.size())) == key;
        }
    }
    if (!node.escaped && raw.size() < std::size_t(key.size())) {
        return false; // UTF-8 never takes fewer bytes than UTF-16 code units
    }
    return JsonNode(m_tree, keyIndex).toString() == key;
}

std::optional<JsonNode> JsonNode::member(const QString& key) const
{
    if (!isObject()) {
        return std::nullopt;
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    // From the end: when a key is written twice the last one counts, as in Qt.
    for (std::uint32_t i = node.size; i-- > 0;) {
        if (keyEquals(m_tree->m_children[node.first + 2 * i], key)) {
            return JsonNode(m_tree, m_tree->m_children[node.first + 2 * i + 1]);
        }
    }
    return std::nullopt;
}

QJsonValue JsonNode::toQJsonValue() const
{
    switch (kind()) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::Bool:
        return QJsonValue(toBool());
    case Kind::Number:
        if (const JsonTree::Node& node = m_tree->m_nodes[m_index]; node.integer) {
            return QJsonValue(node.whole);
        }
        return QJsonValue(toDouble());
    case Kind::String:
        return QJsonValue(toString());
    case Kind::Array: {
        QJsonArray array;
        for (qsizetype i = 0; i < size(); ++i) {
            array.append(at(i).toQJsonValue());
        }
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        for (qsizetype i = 0; i < size(); ++i) {
            object.insert(keyAt(i).toString(), valueAt(i).toQJsonValue());
        }
        return object;
    }
    }
    return {};
}

} // namespace kestovane
