#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include "platform/foundation/JsonText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kestovane {

class JsonTree;
class JsonElements;

// One value inside a JsonTree: a cheap view, valid while its tree lives. Text values point into the
// tree's own copy of the file, so reading a large string (Base64 artwork) copies nothing until a
// decoder turns it into the record's value.
class JsonNode {
public:
    enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

    JsonNode() = default;

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    bool toBool() const;
    double toDouble() const;
    // The number as a whole number when it is one that fits (written as an integer, or a double
    // without fraction inside the 64-bit range), as QJsonValue::toInteger.
    std::optional<qint64> toInteger() const;

    QString toString() const;
    // The text's UTF-8 bytes as written between the quotes, and whether they hold escapes (then
    // they are not the text itself).
    std::string_view rawText() const;
    bool hasEscapes() const;
    // The text's UTF-8 bytes with escapes resolved.
    QByteArray utf8() const;

    // Elements of an array, members of an object.
    qsizetype size() const;
    JsonNode at(qsizetype index) const;
    // The elements of an array (none for another value) in order: the way to read a whole array.
    // An array holding only numbers is kept as its text and read number by number here, where
    // at() has to find its element in the text (cheap only when walking forward).
    JsonElements elements() const;
    // The member's key and value; index below size().
    JsonNode keyAt(qsizetype index) const;
    JsonNode valueAt(qsizetype index) const;
    // The value of the key (the last one when a key is written twice), or nothing.
    std::optional<JsonNode> member(const QString& key) const;

    // The same value as Qt's JSON types, for the few readers that want them.
    QJsonValue toQJsonValue() const;

private:
    friend class JsonTree;
    friend class JsonElements;
    JsonNode(const JsonTree* tree, std::uint32_t index) : m_tree(tree), m_index(index) {}
    // An element of an array of numbers, which has no entry of its own in the tree.
    JsonNode(const JsonTree* tree, const JsonNumber& number);
    bool keyEquals(std::uint32_t keyIndex, const QString& key, bool asciiKey) const;
    JsonNumber number() const;

    const JsonTree* m_tree = nullptr;
    std::uint32_t m_index = 0;
    bool m_held = false; // the value is held here (m_heldWhole, or m_heldNumber when not m_heldInteger)
    bool m_heldInteger = false;
    union {
        double m_heldNumber = 0.0;
        qint64 m_heldWhole;
    };
};

// The elements of one array, read front to back.
class JsonElements {
public:
    class Iterator {
    public:
        JsonNode operator*() const { return m_current; }
        Iterator& operator++();
        bool operator==(const Iterator& other) const { return m_position == other.m_position; }

    private:
        friend class JsonElements;
        Iterator(const JsonNode& array, std::uint32_t position);
        void load();

        JsonNode m_array;
        std::uint32_t m_position = 0;
        const char* m_text = nullptr; // the text of the number after the current one, in an array of numbers
        JsonNode m_current;
    };

    explicit JsonElements(const JsonNode& array) : m_array(array) {}
    Iterator begin() const { return Iterator(m_array, 0); }
    Iterator end() const { return Iterator(m_array, std::uint32_t(m_array.size())); }

private:
    JsonNode m_array;
};

// A parsed JSON document. Parsing reads the text once (JsonTreeBuilder) into a compact list of values that keep pointing into the text; strings are neither copied nor converted to
// UTF-16 until asked for. It accepts exactly what Qt's JSON parser accepts, with the same answers:
// a UTF-8 byte-order mark, escapes of any byte ("\q" is "q"), unpaired surrogate escapes kept as
// they are written, numbers such as ".5", whole numbers kept exactly, numbers that overflow or
// underflow a double refused, nesting up to 1024 levels, nothing over 2 GiB; its error texts and
// offsets are Qt's. The whole grammar is checked as the values are listed; a document that fails
// gives no values at all.
//
// Any thread; a tree is not changed after parsing and may be read from several threads (except
// where releaseTextBefore() gave text back).
class JsonTree {
public:
    // The text is kept inside the tree (moved in, so no copy is made).
    static std::shared_ptr<const JsonTree> parse(QByteArray text);

    bool ok() const { return m_error.isEmpty(); }
    // "unterminated string at offset 12": Qt's wording and offset, empty when parsing succeeded.
    const QString& error() const { return m_error; }
    // The top-level value (null after a failure).
    JsonNode root() const;

    // For a reader that walks a large document once, front to back, decoding its values: gives the
    // memory of the text before `value` (a string or an object of this tree) back to the system,
    // so that the text and what is decoded from it are not held in full at the same time. Values
    // that lie before it must not be read afterwards: their text reads as zeros. Not while another
    // thread reads the tree.
    void releaseTextBefore(const JsonNode& value) const;

private:
    friend class JsonNode;
    friend class JsonTreeBuilder;
    friend class JsonElements;

    struct Node {
        JsonNode::Kind kind = JsonNode::Kind::Null;
        bool escaped : 1 = false; // text with backslash escapes
        bool integer : 1 = false; // number held exactly in `whole`
        bool boolean : 1 = false;
        // An array of numbers only, kept as its text: `text` is where its first number starts.
        // Its numbers were checked when parsed and are read again from the text when asked for.
        bool numbers : 1 = false;
        std::uint32_t size = 0; // bytes of text; elements or members of a container
        union {
            double number;
            qint64 whole;
            const char* text;
            std::uint32_t first; // first child in m_nodes; the children lie side by side (members: key, value)
        };
        Node() : number(0.0) {}
    };

    JsonTree() = default;
    // Element `element` of the array of numbers at `array`.
    JsonNode numberElement(std::uint32_t array, std::uint32_t element) const;

    QByteArray m_text;
    // The top-level value first; the children of every container side by side.
    std::vector<Node> m_nodes;
    QString m_error;
    std::uint64_t m_serial = 0; // tells trees apart for the element lookup of at()
    mutable qsizetype m_textReleased = 0; // bytes at the front of m_text given back
};

// The accessors every lookup and decoder goes through, inline.

inline JsonNode::Kind JsonNode::kind() const
{
    if (m_held) {
        return Kind::Number;
    }
    return m_tree ? m_tree->m_nodes[m_index].kind : Kind::Null;
}

inline std::string_view JsonNode::rawText() const
{
    if (!isString()) {
        return {};
    }
    const JsonTree::Node& node = m_tree->m_nodes[m_index];
    return {node.text, node.size};
}

inline bool JsonNode::hasEscapes() const
{
    return isString() && m_tree->m_nodes[m_index].escaped;
}

inline qsizetype JsonNode::size() const
{
    return isArray() || isObject() ? qsizetype(m_tree->m_nodes[m_index].size) : 0;
}

inline JsonNode JsonNode::keyAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_nodes[m_index].first + 2 * std::uint32_t(index));
}

inline JsonNode JsonNode::valueAt(qsizetype index) const
{
    if (!isObject() || index < 0 || index >= size()) {
        return {};
    }
    return JsonNode(m_tree, m_tree->m_nodes[m_index].first + 2 * std::uint32_t(index) + 1);
}

inline JsonNode::JsonNode(const JsonTree* tree, const JsonNumber& number)
    : m_tree(tree), m_held(true), m_heldInteger(number.integer)
{
    if (number.integer) {
        m_heldWhole = number.whole;
    } else {
        m_heldNumber = number.value;
    }
}

inline JsonNumber JsonNode::number() const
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

inline double JsonNode::toDouble() const
{
    return isNumber() ? number().value : 0.0;
}

inline JsonElements::Iterator& JsonElements::Iterator::operator++()
{
    ++m_position;
    load();
    return *this;
}

inline void JsonElements::Iterator::load()
{
    if (m_position >= m_array.size()) {
        return;
    }
    m_current = m_text ? JsonNode(m_array.m_tree, takeListedJsonNumber(m_text)) : m_array.at(m_position);
}

} // namespace kestovane
