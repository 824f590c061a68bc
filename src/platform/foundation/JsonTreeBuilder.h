#pragma once

#include "platform/foundation/JsonTree.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestovane {

// Reads a document by the grammar of Qt's JSON parser, which every stored file was written for
// and read with, and lays its values out in a JsonTree in the same pass: the grammar is checked
// in full while the values are listed, so exactly the documents Qt reads are read and no byte is
// looked at twice. Qt's grammar is looser than strict JSON in places (raw control characters
// inside strings, a backslash before any byte, numbers such as ".5") and stricter in one (the
// top-level value is an object or an array). Any thread; one builder per parse.
class JsonTreeBuilder {
public:
    enum class Outcome {
        built,
        // Valid, with strings that hold raw control characters or a backslash before a byte that
        // is not printable ASCII: the text must first have those written as \u escapes, and be
        // read again. Nothing usable was listed.
        rawBytes,
        invalid,
    };

    // Lists the values of `text` (which the tree keeps) into the tree. A UTF-8 byte-order mark
    // before the document is passed over when more follows, as Qt does.
    JsonTreeBuilder(JsonTree& tree, std::string_view text);

    Outcome build();

private:
    using Node = JsonTree::Node;

    static Node makeNode(JsonNode::Kind kind);
    static Node wholeNode(qint64 whole);
    static Node numberNode(const JsonNumber& number);

    bool skipSpace();
    char nextToken();
    bool object(Node& container);
    bool array(Node& container);
    bool value(Node& read);
    bool word(std::string_view rest);
    bool scanNumber(std::string_view& token, bool& plain);
    bool number(Node& read);
    bool string(Node& read);
    bool escape();
    bool utf8Character();
    Node closeContainer(JsonNode::Kind kind, std::size_t mark, std::uint32_t count);
    void addListedNumbers(const char* text, std::uint32_t count);

    JsonTree& m_tree;
    const char* m_at;
    const char* m_end;
    int m_depth = 0;
    bool m_rawBytes = false;
    // Children of the containers being read, innermost last.
    std::vector<Node> m_pending;
};

} // namespace kestovane
