#pragma once

#include <string_view>

namespace kestovane {

// What a document is by the grammar of Qt's JSON parser, which every stored file was written for
// and read with: exactly the documents Qt reads are `valid`. Qt's grammar is looser than strict
// JSON in places (raw control characters inside strings, a backslash before any byte, numbers
// such as ".5") and stricter in one (the top-level value is an object or an array).
enum class JsonSyntax {
    valid,
    // Valid, with strings that hold raw control characters or a backslash before a byte that is
    // not printable ASCII: a strict parser must first see those written as \u escapes.
    validWithRawBytes,
    invalid,
};

// Reads the whole text once, building nothing. A UTF-8 byte-order mark before the document is
// passed over when more follows, as Qt does. Any thread.
JsonSyntax checkJsonSyntax(std::string_view text);

} // namespace kestovane
