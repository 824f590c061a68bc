#include "platform/foundation/JsonTree.h"

#include "platform/foundation/JsonSyntaxCheck.h"
#include "platform/foundation/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <cstring>

namespace kestovane {

namespace ondemand = simdjson::ondemand;

namespace {

// Qt's parser refuses a document nested deeper than this.
constexpr int kDeepestNesting = 1024;
constexpr std::size_t kMostValuesReservedUpFront = std::size_t(8) << 20;

std::atomic<std::uint64_t> lastTreeSerial{0};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads the number whose text starts at `text`, inside an array whose numbers were all checked
// when the document was parsed (so it ends at a separator, white space or the closing bracket),
// and moves `text` on to the next number (to the closing bracket after the last one).
JsonNumber takeListedNumber(const char*& text)
{
    const char* end = text;
    while (*end != ',' && *end != ']' && !isJsonSpace(*end)) {
        ++end;
    }
    const std::optional<JsonNumber> number = parseJsonNumber(std::string_view(text, std::size_t(end - text)));
    while (isJsonSpace(*end)) {
        ++end;
    }
    if (*end == ',') {
        ++end;
        while (isJsonSpace(*end)) {
            ++end;
        }
    }
    text = end;
    return number.value_or(JsonNumber{});
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number such as "-0.125" or "42" (white space after it allowed): no exponent, no leading
// zero, digits on both sides of a point, and too short to overflow or underflow a double. Every
// such text is a number, so it is accepted without being read (its value is read when asked for).
bool isShortPlainDecimal(std::string_view token)
{
    constexpr std::size_t kLongest = 40;
    while (!token.empty() && isJsonSpace(token.back())) {
        token.remove_suffix(1);
    }
    if (token.empty() || token.size() > kLongest) {
        return false;
    }
    std::size_t at = token[0] == '-' ? 1 : 0;
    if (at == token.size() || !isDigit(token[at])) {
        return false;
    }
    if (token[at] == '0') {
        ++at;
    } else {
        while (at < token.size() && isDigit(token[at])) {
            ++at;
        }
    }
    if (at < token.size() && token[at] == '.') {
        const std::size_t fraction = ++at;
        while (at < token.size() && isDigit(token[at])) {
            ++at;
        }
        if (at == fraction) {
            return false;
        }
    }
    return at == token.size();
}

// Bytes of the buffer past the end of the text.
qsizetype paddingAfter(const QByteArray& text)
{
    return const_cast<QByteArray&>(text).data_ptr().freeSpaceAtEnd(); // no detach: only reads
}

bool startsWithByteOrderMark(const QByteArray& text)
{
    return text.size() >= 3 && uchar(text[0]) == 0xEF && uchar(text[1]) == 0xBB && uchar(text[2]) == 0xBF;
}

// Writes raw control characters inside strings, and a byte after a backslash that is not printable
// ASCII, as \u escapes of the same character: strict JSON wants them escaped and simdjson refuses
// them, but Qt's parser (what earlier versions read with) takes them, the escaped byte standing
// for the character of its value. The text was checked: its strings are whole.
QByteArray withRawBytesEscaped(const QByteArray& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escapeByte = [](QByteArray& out, uchar byte) {
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    QByteArray out;
    out.reserve(text.size() + 64);
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString && c == '\\' && i + 1 < text.size()) {
            const uchar escaped = uchar(text[++i]);
            if (escaped < 0x20 || escaped >= 0x80) {
                escapeByte(out, escaped);
            } else {
                out += c;
                out += char(escaped);
            }
            continue;
        }
        if (c == '"') {
            inString = !inString;
        } else if (inString && uchar(c) < 0x20) {
            escapeByte(out, uchar(c));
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
        // never copies its list while it grows; pages that stay unused are never touched (small
        // pages: the lists are far smaller than the text, as arrays of numbers take one value).
        const std::size_t expected = std::min<std::size_t>(length / 8 + 16, kMostValuesReservedUpFront);
        m_tree.m_nodes.reserve(expected);
        m_tree.m_nodes.emplace_back(); // the top-level value's place, filled once it is read
        m_pending.reserve(64);
        std::optional<Node> root;
        if (type == ondemand::json_type::object) {
            ondemand::object object;
            if (document.get_object().get(object) == simdjson::SUCCESS) {
                root = readObject(object, 1);
            }
        } else if (type == ondemand::json_type::array) {
            ondemand::array array;
            if (document.get_array().get(array) == simdjson::SUCCESS) {
                root = readArray(array, 1);
            }
        }
        // Anything after the top-level value is garbage (the location is only known inside the text).
        const char* trailing = nullptr;
        if (!root || document.current_location().get(trailing) == simdjson::SUCCESS) {
            return false;
        }
        m_tree.m_nodes[0] = *root;
        return true;
    }

private:
    using Node = JsonTree::Node;

    static Node makeNode(JsonNode::Kind kind)
    {
        Node node;
        node.kind = kind;
        return node;
    }

    // Moves the children gathered since `mark` into the tree, right after one another, so that a
    // container finds its elements (members: key, value) from its first child on.
    Node closeContainer(JsonNode::Kind kind, std::size_t mark, std::uint32_t count)
    {
        Node container = makeNode(kind);
        container.first = std::uint32_t(m_tree.m_nodes.size());
        container.size = count;
        m_tree.m_nodes.insert(m_tree.m_nodes.end(), m_pending.begin() + std::ptrdiff_t(mark), m_pending.end());
        m_pending.resize(mark);
        return container;
    }

    std::optional<Node> readObject(ondemand::object& object, int depth)
    {
        if (depth > kDeepestNesting) {
            return std::nullopt;
        }
        const std::size_t mark = m_pending.size();
        std::uint32_t count = 0;
        for (auto field : object) {
            ondemand::raw_json_string key;
            if (field.key().get(key) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::optional<Node> keyText = readKey(key.raw());
            if (!keyText) {
                return std::nullopt;
            }
            ondemand::value value;
            if (field.value().get(value) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            const std::optional<Node> valueNode = readValue(value, depth);
            if (!valueNode) {
                return std::nullopt;
            }
            m_pending.push_back(*keyText);
            m_pending.push_back(*valueNode);
            ++count;
        }
        return closeContainer(JsonNode::Kind::Object, mark, count);
    }

    // An array whose elements are all numbers gets no entry per element: it keeps where its text
    // starts, and its numbers are read from there when asked for. Each is checked here all the same.
    std::optional<Node> readArray(ondemand::array& array, int depth)
    {
        if (depth > kDeepestNesting) {
            return std::nullopt;
        }
        const std::size_t mark = m_pending.size();
        std::uint32_t count = 0;
        const char* firstNumber = nullptr;
        bool onlyNumbers = true;
        for (auto element : array) {
            ondemand::value value;
            if (element.get(value) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            if (onlyNumbers && holdsNumber(value)) {
                const std::string_view token = value.raw_json_token();
                if (!isShortPlainDecimal(token) && !parseJsonNumber(token)) {
                    return std::nullopt;
                }
                firstNumber = firstNumber ? firstNumber : token.data();
                ++count;
                continue;
            }
            if (onlyNumbers) {
                addListedNumbers(firstNumber, count);
                onlyNumbers = false;
            }
            const std::optional<Node> valueNode = readValue(value, depth);
            if (!valueNode) {
                return std::nullopt;
            }
            m_pending.push_back(*valueNode);
            ++count;
        }
        if (onlyNumbers && count > 0) {
            Node numbers = makeNode(JsonNode::Kind::Array);
            numbers.numbers = true;
            numbers.text = firstNumber;
            numbers.size = count;
            return numbers;
        }
        return closeContainer(JsonNode::Kind::Array, mark, count);
    }

    // A number, or text that only a number could be (Qt also reads numbers such as ".5").
    static bool holdsNumber(ondemand::value& value)
    {
        ondemand::json_type type;
        return value.type().get(type) != simdjson::SUCCESS || type == ondemand::json_type::number;
    }

    // Entries for the `count` numbers an array started with, once it turns out to hold more.
    void addListedNumbers(const char* text, std::uint32_t count)
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            m_pending.push_back(numberNode(takeListedNumber(text)));
        }
    }

    std::optional<Node> readValue(ondemand::value& value, int depth)
    {
        ondemand::json_type type;
        if (value.type().get(type) != simdjson::SUCCESS) {
            // Not the start of any strict JSON value; Qt also reads numbers such as ".5".
            return readLenientNumber(value.raw_json_token());
        }
        switch (type) {
        case ondemand::json_type::object: {
            ondemand::object object;
            if (value.get_object().get(object) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            return readObject(object, depth + 1);
        }
        case ondemand::json_type::array: {
            ondemand::array array;
            if (value.get_array().get(array) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            return readArray(array, depth + 1);
        }
        case ondemand::json_type::string:
            return readString(value.raw_json_token());
        case ondemand::json_type::number:
            return readNumber(value);
        case ondemand::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag) != simdjson::SUCCESS) {
                return std::nullopt;
            }
            Node node = makeNode(JsonNode::Kind::Bool);
            node.boolean = flag;
            return node;
        }
        case ondemand::json_type::null: {
            bool null = false;
            if (value.is_null().get(null) != simdjson::SUCCESS || !null) {
                return std::nullopt;
            }
            return makeNode(JsonNode::Kind::Null);
        }
        }
        return std::nullopt;
    }

    // The text of a key whose body starts at `body` (after the opening quote). The end is the
    // first quote not escaped; the text was checked by simdjson, so one is there.
    std::optional<Node> readKey(const char* body)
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
        return textNode(std::string_view(body, std::size_t(end - body)), escaped);
    }

    // A string value from its token: the quoted text up to the next structural character, so
    // its end is known without reading it through (artwork strings are hundreds of kilobytes).
    std::optional<Node> readString(std::string_view token)
    {
        while (!token.empty() && token.back() != '"') {
            token.remove_suffix(1); // white space before the next structural character
        }
        if (token.size() < 2 || token.front() != '"') {
            return std::nullopt;
        }
        const std::string_view raw = token.substr(1, token.size() - 2);
        const bool escaped = std::memchr(raw.data(), '\\', raw.size()) != nullptr;
        return textNode(raw, escaped);
    }

    std::optional<Node> textNode(std::string_view raw, bool escaped)
    {
        if (escaped && !unescapeJsonText(raw, nullptr)) {
            return std::nullopt;
        }
        Node node = makeNode(JsonNode::Kind::String);
        node.text = raw.data();
        node.size = std::uint32_t(raw.size());
        node.escaped = escaped;
        return node;
    }

    std::optional<Node> readNumber(ondemand::value& value)
    {
        const std::string_view token = value.raw_json_token();
        ondemand::number number;
        if (value.get_number().get(number) != simdjson::SUCCESS) {
            return readLenientNumber(token);
        }
        switch (number.get_number_type()) {
        case ondemand::number_type::signed_integer:
            return wholeNode(number.get_int64());
        case ondemand::number_type::unsigned_integer:
            return doubleNode(double(number.get_uint64()));
        case ondemand::number_type::floating_point_number:
            if (number.get_double() == 0.0) {
                // simdjson reads an underflow as 0, which Qt refuses.
                return readLenientNumber(token);
            }
            return doubleNode(number.get_double());
        }
        return std::nullopt;
    }

    std::optional<Node> readLenientNumber(std::string_view token)
    {
        const std::optional<JsonNumber> number = parseJsonNumber(token);
        if (!number) {
            return std::nullopt;
        }
        return numberNode(*number);
    }

    Node numberNode(const JsonNumber& number)
    {
        return number.integer ? wholeNode(number.whole) : doubleNode(number.value);
    }

    static Node wholeNode(qint64 whole)
    {
        Node node = makeNode(JsonNode::Kind::Number);
        node.integer = true;
        node.whole = whole;
        return node;
    }

    static Node doubleNode(double value)
    {
        if (const std::optional<qint64> whole = wholeNumberOf(value)) {
            return wholeNode(*whole); // as Qt keeps a number without fraction
        }
        Node node = makeNode(JsonNode::Kind::Number);
        node.number = value;
        return node;
    }

    JsonTree& m_tree;
    // Children of the containers being read, innermost last.
    std::vector<Node> m_pending;
    const char* m_textEnd = nullptr;
};

} // namespace kestovane

namespace kestovane {

std::shared_ptr<const JsonTree> JsonTree::parse(QByteArray text)
{
    static_assert(sizeof(Node) == 16, "one value takes 16 bytes in the list");
    std::shared_ptr<JsonTree> tree(new JsonTree);
    tree->m_serial = ++lastTreeSerial;
    // simdjson reads a little past the end of the text. The room is made in place (realloc) when
    // the buffer lacks it; a buffer that has it is shared with the caller, never copied.
    // Qt's parser takes the length as an int: a longer document is never read.
    if (text.size() > qsizetype(std::numeric_limits<int>::max())) {
        tree->m_error = QStringLiteral("%1 at offset 0").arg(QJsonParseError{0, QJsonParseError::DocumentTooLarge}.errorString());
        tree->m_nodes.emplace_back();
        return tree;
    }
    constexpr qsizetype kPadding = qsizetype(simdjson::SIMDJSON_PADDING);
    if (paddingAfter(text) < kPadding) {
        text.reserve(text.size() + kPadding);
    }
    // simdjson's On-Demand parser checks a value only as far as it is read, and the tree's reading
    // skips what it does not need: the grammar is checked in full first, so that exactly the
    // documents Qt reads are read.
    const JsonSyntax syntax = checkJsonSyntax(std::string_view(text.constData(), std::size_t(text.size())));
    if (syntax == JsonSyntax::invalid) {
        tree->m_error = qtParseError(text, "the text is not JSON");
        tree->m_nodes.emplace_back();
        return tree;
    }
    QByteArray original;
    if (syntax == JsonSyntax::validWithRawBytes) {
        original = text;
        text = withRawBytesEscaped(text);
        text.reserve(text.size() + kPadding);
    }
    tree->m_text = std::move(text);
    const QByteArray& bytes = tree->m_text;
    const std::size_t skipped = startsWithByteOrderMark(bytes) && bytes.size() > 3 ? 3 : 0;
    JsonTreeBuilder builder(*tree);
    bool controlCharacters = false;
    if (builder.build(bytes.constData() + skipped, std::size_t(bytes.size()) - skipped,
            std::size_t(bytes.size() + paddingAfter(bytes)) - skipped, controlCharacters)) {
        return tree;
    }
    tree->m_nodes.clear();
    tree->m_error = qtParseError(original.isNull() ? tree->m_text : original, "the text could not be read");
    tree->m_nodes.emplace_back();
    return tree;
}

JsonNode JsonTree::root() const
{
    return JsonNode(this, 0);
}

JsonNode JsonTree::numberElement(std::uint32_t array, std::uint32_t element) const
{
    // Where the last element asked for on this thread starts, so that reading an array by index
    // from front to back walks its text once.
    struct Place {
        std::uint64_t tree = 0;
        std::uint32_t array = 0;
        std::uint32_t element = 0;
        const char* text = nullptr;
    };
    thread_local Place last;
    if (last.tree != m_serial || last.array != array || last.element > element) {
        last = Place{m_serial, array, 0, m_nodes[array].text};
    }
    for (; last.element < element; ++last.element) {
        takeListedNumber(last.text);
    }
    const char* text = last.text;
    return JsonNode(this, takeListedNumber(text));
}

JsonNode::Kind JsonNode::kind() const
{
    if (m_held) {
        return Kind::Number;
    }
    return m_tree ? m_tree->m_nodes[m_index].kind : Kind::Null;
}

JsonNode::JsonNode(const JsonTree* tree, const JsonNumber& number)
    : m_tree(tree), m_held(true), m_heldInteger(number.integer)
{
    if (number.integer) {
        m_heldWhole = number.whole;
    } else {
        m_heldNumber = number.value;
    }
}

JsonNumber JsonNode::number() const
{
    if (m_held) {
        JsonNumber number;
        number.integer = m_heldInteger;
        number.whole = m_heldInteger ? m_heldWhole : 0;
        number.value = m_heldInteger ? double(m_heldWhole) : m_heldNumber;
        return number;
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    JsonNumber number;
    number.integer = node.integer;
    number.whole = node.integer ? node.whole : 0;
    number.value = node.integer ? double(node.whole) : node.number;
    return number;
}

bool JsonNode::toBool() const
{
    return isBool() && m_tree->m_nodes[m_index].boolean;
}

double JsonNode::toDouble() const
{
    return isNumber() ? number().value : 0.0;
}

std::optional<qint64> JsonNode::toInteger() const
{
    if (!isNumber()) {
        return std::nullopt;
    }
    const JsonNumber held = number();
    return held.integer ? std::optional<qint64>(held.whole) : wholeNumberOf(held.value);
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
    if (hasEscapes()) {
        return unescapedJsonString(raw);
    }
    // As Qt, which reads a string without escapes as UTF-8 text: a leading U+FEFF is dropped.
    return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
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
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    if (node.numbers) {
        return m_tree->numberElement(m_index, std::uint32_t(index));
    }
    return JsonNode(m_tree, node.first + std::uint32_t(index));
}

JsonElements JsonNode::elements() const
{
    return JsonElements(*this);
}

JsonElements::Iterator::Iterator(const JsonNode& array, std::uint32_t position)
    : m_array(array), m_position(position)
{
    if (m_array.isArray() && m_array.m_tree->m_nodes[m_array.m_index].numbers) {
        m_text = m_array.m_tree->m_nodes[m_array.m_index].text;
    }
    if (m_position == 0) {
        load();
    }
}

JsonElements::Iterator& JsonElements::Iterator::operator++()
{
    ++m_position;
    load();
    return *this;
}

void JsonElements::Iterator::load()
{
    if (m_position >= m_array.size()) {
        return;
    }
    m_current = m_text ? JsonNode(m_array.m_tree, takeListedNumber(m_text)) : m_array.at(m_position);
}

JsonNode JsonNode::keyAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_nodes[m_index].first + 2 * std::uint32_t(index));
}

JsonNode JsonNode::valueAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_nodes[m_index].first + 2 * std::uint32_t(index) + 1);
}

bool JsonNode::keyEquals(std::uint32_t keyIndex, const QString& key, bool asciiKey) const
{
    const JsonTree::Node& node = m_tree->m_nodes[keyIndex];
    const std::string_view raw(node.text, node.size);
    if (!node.escaped) {
        if (asciiKey) {
            // An ASCII text is the same bytes in UTF-8: no other text equals it, whatever it holds.
            return raw.size() == std::size_t(key.size())
                && QLatin1StringView(raw.data(), qsizetype(raw.size())) == key;
        }
        if (raw.size() < std::size_t(key.size())) {
            return false; // UTF-8 never takes fewer bytes than UTF-16 code units
        }
    }
    return JsonNode(m_tree, keyIndex).toString() == key;
}

std::optional<JsonNode> JsonNode::member(const QString& key) const
{
    if (!isObject()) {
        return std::nullopt;
    }
    const bool asciiKey = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    // From the end: when a key is written twice the last one counts, as in Qt.
    for (std::uint32_t i = node.size; i-- > 0;) {
        if (keyEquals(node.first + 2 * i, key, asciiKey)) {
            return JsonNode(m_tree, node.first + 2 * i + 1);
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
        if (const JsonNumber held = number(); held.integer) {
            return QJsonValue(held.whole);
        }
        return QJsonValue(toDouble());
    case Kind::String:
        return QJsonValue(toString());
    case Kind::Array: {
        QJsonArray array;
        for (const JsonNode element : elements()) {
            array.append(element.toQJsonValue());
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
