#include "platform/foundation/JsonTree.h"

#include "platform/foundation/HugePages.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/JsonTreeBuilder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <atomic>
#include <limits>

namespace kestovane {

namespace {

std::atomic<std::uint64_t> lastTreeSerial{0};

// Writes raw control characters inside strings, and a byte after a backslash that is not printable
// ASCII, as \u escapes of the same character: Qt's parser (what earlier versions read with) takes
// them, the escaped byte standing for the character of its value, and the tree reads such a
// string as one with escapes. The text was checked: its strings are whole.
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

std::shared_ptr<const JsonTree> JsonTree::parse(QByteArray text)
{
    static_assert(sizeof(Node) == 16, "one value takes 16 bytes in the list");
    std::shared_ptr<JsonTree> tree(new JsonTree);
    tree->m_serial = ++lastTreeSerial;
    // Qt's parser takes the length as an int: a longer document is never read.
    if (text.size() > qsizetype(std::numeric_limits<int>::max())) {
        tree->m_error = QStringLiteral("%1 at offset 0").arg(QJsonParseError{0, QJsonParseError::DocumentTooLarge}.errorString());
        tree->m_nodes.emplace_back();
        return tree;
    }
    tree->m_text = std::move(text);
    JsonTreeBuilder::Outcome outcome = JsonTreeBuilder(*tree, std::string_view(tree->m_text.constData(), std::size_t(tree->m_text.size()))).build();
    QByteArray original;
    if (outcome == JsonTreeBuilder::Outcome::rawBytes) {
        original = tree->m_text;
        tree->m_text = withRawBytesEscaped(original);
        tree->m_nodes.clear();
        outcome = JsonTreeBuilder(*tree, std::string_view(tree->m_text.constData(), std::size_t(tree->m_text.size()))).build();
    }
    if (outcome == JsonTreeBuilder::Outcome::built) {
        return tree;
    }
    tree->m_nodes.clear();
    tree->m_error = qtParseError(original.isNull() ? tree->m_text : original, "the text is not JSON");
    tree->m_nodes.emplace_back();
    return tree;
}

void JsonTree::releaseTextBefore(const JsonNode& value) const
{
    // Given back in steps, so a walk costs a few calls, not one per value.
    static constexpr qsizetype kStep = qsizetype(4) << 20;
    const JsonNode inside = value.isObject() ? value.keyAt(0) : value;
    const char* position = inside.isString() && inside.m_tree == this ? inside.rawText().data() : nullptr;
    const char* text = m_text.constData();
    // Only text the tree alone holds: a copy shared with someone else must stay readable.
    if (!position || position < text || position > text + m_text.size() || !m_text.isDetached()) {
        return;
    }
    const qsizetype before = position - text;
    if (before - m_textReleased >= kStep) {
        discardPages(text + m_textReleased, std::size_t(before - m_textReleased));
        m_textReleased = before;
    }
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
        takeListedJsonNumber(last.text);
    }
    const char* text = last.text;
    return JsonNode(this, takeListedJsonNumber(text));
}

bool JsonNode::toBool() const
{
    return isBool() && m_tree->m_nodes[m_index].boolean;
}

std::optional<qint64> JsonNode::toInteger() const
{
    if (!isNumber()) {
        return std::nullopt;
    }
    const JsonNumber held = number();
    return held.integer ? std::optional<qint64>(held.whole) : wholeNumberOf(held.value);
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
