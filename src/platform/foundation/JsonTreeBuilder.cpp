#include "platform/foundation/JsonTreeBuilder.h"

#include "platform/foundation/JsonText.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestovane {

namespace {

// Qt's parser refuses a document nested deeper than this.
constexpr int kDeepestNesting = 1024;
constexpr std::size_t kMostValuesReservedUpFront = std::size_t(8) << 20;
// A number this short without exponent can neither overflow nor underflow a double.
constexpr std::size_t kLongestPlainNumber = 40;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isJsonDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// What Qt's parser takes for the start of a number: anything that starts no other value.
bool startsNumber(char c)
{
    switch (c) {
    case 'n':
    case 't':
    case 'f':
    case '"':
    case '[':
    case '{':
    case ',':
    case '}':
    case ']':
        return false;
    default:
        return true;
    }
}

// Past the printable ASCII that needs no look: everything but quotes, backslashes, control
// characters and bytes of multi-byte characters. Artwork strings are hundreds of kilobytes.
const char* skipPlainText(const char* at, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    while (end - at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Signed compare: bytes of 0x80 and up are negative, so they count as below a space.
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
            _mm_cmpgt_epi8(space, chunk));
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0) {
            return at + __builtin_ctz(unsigned(mask));
        }
        at += 16;
    }
#endif
    while (at < end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
            break;
        }
        ++at;
    }
    return at;
}

} // namespace

JsonTreeBuilder::JsonTreeBuilder(JsonTree& tree, std::string_view text)
    : m_tree(tree), m_at(text.data()), m_end(text.data() + text.size())
{
}

JsonTree::Node JsonTreeBuilder::makeNode(JsonNode::Kind kind)
{
    JsonTree::Node node;
    node.kind = kind;
    return node;
}

JsonTree::Node JsonTreeBuilder::wholeNode(qint64 whole)
{
    JsonTree::Node node = makeNode(JsonNode::Kind::Number);
    node.integer = true;
    node.whole = whole;
    return node;
}

// Whole numbers are kept exactly, as Qt keeps a number without fraction.
JsonTree::Node JsonTreeBuilder::numberNode(const JsonNumber& number)
{
    if (number.integer) {
        return wholeNode(number.whole);
    }
    JsonTree::Node node = makeNode(JsonNode::Kind::Number);
    node.number = number.value;
    return node;
}

JsonTreeBuilder::Outcome JsonTreeBuilder::build()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_at);
    if (m_end - m_at > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        m_at += 3;
    }
    // Room for about one value per eight bytes of text, so that a file of many small values never
    // copies its list while it grows; pages that stay unused are never touched (arrays of numbers
    // take one value, so the lists are far smaller than the text).
    const std::size_t length = std::size_t(m_end - m_at);
    m_tree.m_nodes.reserve(std::min<std::size_t>(length / 8 + 16, kMostValuesReservedUpFront));
    m_tree.m_nodes.emplace_back(); // the top-level value's place, filled once it is read
    m_pending.reserve(64);
    Node root;
    const char token = nextToken();
    const bool read = token == '[' ? array(root) : token == '{' ? object(root) : false;
    if (!read) {
        return Outcome::invalid;
    }
    skipSpace();
    if (m_at < m_end) {
        return Outcome::invalid; // garbage after the document
    }
    if (m_rawBytes) {
        return Outcome::rawBytes;
    }
    m_tree.m_nodes[0] = root;
    return Outcome::built;
}

// False at the end of the text.
bool JsonTreeBuilder::skipSpace()
{
    while (m_at < m_end && isJsonSpace(*m_at)) {
        ++m_at;
    }
    return m_at < m_end;
}

// The next structural character or quote, consumed; 0 for anything else (consumed too) or at the
// end.
char JsonTreeBuilder::nextToken()
{
    if (!skipSpace()) {
        return 0;
    }
    const char token = *m_at++;
    switch (token) {
    case '[':
    case '{':
    case ':':
    case ',':
    case ']':
    case '}':
    case '"':
        return token;
    default:
        return 0;
    }
}

// Moves the children gathered since `mark` into the tree, right after one another, so that a
// container finds its elements (members: key, value) from its first child on.
JsonTree::Node JsonTreeBuilder::closeContainer(JsonNode::Kind kind, std::size_t mark, std::uint32_t count)
{
    Node container = makeNode(kind);
    container.first = std::uint32_t(m_tree.m_nodes.size());
    container.size = count;
    m_tree.m_nodes.insert(m_tree.m_nodes.end(), m_pending.begin() + std::ptrdiff_t(mark), m_pending.end());
    m_pending.resize(mark);
    return container;
}

bool JsonTreeBuilder::object(Node& container)
{
    if (++m_depth > kDeepestNesting) {
        return false;
    }
    const std::size_t mark = m_pending.size();
    std::uint32_t count = 0;
    char token = nextToken();
    while (token == '"') {
        Node key;
        Node member;
        if (!string(key) || nextToken() != ':' || !skipSpace() || !value(member)) {
            return false;
        }
        m_pending.push_back(key);
        m_pending.push_back(member);
        ++count;
        token = nextToken();
        if (token != ',') {
            break;
        }
        token = nextToken();
        if (token == '}') {
            return false; // a comma before the closing brace
        }
    }
    --m_depth;
    if (token != '}') {
        return false;
    }
    container = closeContainer(JsonNode::Kind::Object, mark, count);
    return true;
}

// An array whose elements are all numbers gets no entry per element: it keeps where its text
// starts, and its numbers are read from there when asked for. Each is checked here all the same,
// without converting the short plain ones (nearly every number stored), which are numbers by
// their form alone.
bool JsonTreeBuilder::array(Node& container)
{
    if (++m_depth > kDeepestNesting || !skipSpace()) {
        return false;
    }
    const std::size_t mark = m_pending.size();
    std::uint32_t count = 0;
    const char* firstNumber = nullptr;
    bool onlyNumbers = true;
    if (*m_at == ']') {
        ++m_at;
    } else {
        for (;;) {
            if (!skipSpace()) {
                return false;
            }
            if (onlyNumbers && startsNumber(*m_at)) {
                const char* start = m_at;
                std::string_view token;
                bool plain = false;
                if (!scanNumber(token, plain) || (!plain && !parseJsonNumber(token))) {
                    return false;
                }
                firstNumber = firstNumber ? firstNumber : start;
            } else {
                if (onlyNumbers) {
                    addListedNumbers(firstNumber, count);
                    onlyNumbers = false;
                }
                Node element;
                if (!value(element)) {
                    return false;
                }
                m_pending.push_back(element);
            }
            ++count;
            const char token = nextToken();
            if (token == ']') {
                break;
            }
            if (token != ',') {
                return false;
            }
        }
    }
    --m_depth;
    if (onlyNumbers && count > 0) {
        container = makeNode(JsonNode::Kind::Array);
        container.numbers = true;
        container.text = firstNumber;
        container.size = count;
        return true;
    }
    container = closeContainer(JsonNode::Kind::Array, mark, count);
    return true;
}

// Entries for the `count` numbers an array started with, once it turns out to hold more.
void JsonTreeBuilder::addListedNumbers(const char* text, std::uint32_t count)
{
    for (std::uint32_t i = 0; i < count; ++i) {
        m_pending.push_back(numberNode(takeListedJsonNumber(text)));
    }
}

// The text is not at its end.
bool JsonTreeBuilder::value(Node& read)
{
    switch (*m_at++) {
    case 'n':
        read = makeNode(JsonNode::Kind::Null);
        return word("ull");
    case 't':
        read = makeNode(JsonNode::Kind::Bool);
        read.boolean = true;
        return word("rue");
    case 'f':
        read = makeNode(JsonNode::Kind::Bool);
        return word("alse");
    case '"':
        return string(read);
    case '[':
        return array(read);
    case '{':
        return object(read);
    case ',':
    case '}':
    case ']':
        return false;
    default:
        --m_at;
        return number(read);
    }
}

// The rest of a literal; Qt wants one byte more to follow it.
bool JsonTreeBuilder::word(std::string_view rest)
{
    if (m_end - m_at < std::ptrdiff_t(rest.size()) + 1) {
        return false;
    }
    for (const char c : rest) {
        if (*m_at++ != c) {
            return false;
        }
    }
    return true;
}

// The text of a number as Qt's parser takes it in (an optional minus, "0" or digits, a fraction,
// an exponent, each part possibly empty), and whether it is short and plain: digits before the
// point, digits after it if there is one, no exponent. False when the text ends inside it.
bool JsonTreeBuilder::scanNumber(std::string_view& token, bool& plain)
{
    const char* start = m_at;
    if (m_at < m_end && *m_at == '-') {
        ++m_at;
    }
    const char* digits = m_at;
    if (m_at < m_end && *m_at == '0') {
        ++m_at;
    } else {
        while (m_at < m_end && isJsonDigit(*m_at)) {
            ++m_at;
        }
    }
    plain = m_at != digits;
    if (m_at < m_end && *m_at == '.') {
        const char* fraction = ++m_at;
        while (m_at < m_end && isJsonDigit(*m_at)) {
            ++m_at;
        }
        plain = plain && m_at != fraction;
    }
    if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
        plain = false;
        ++m_at;
        if (m_at < m_end && (*m_at == '-' || *m_at == '+')) {
            ++m_at;
        }
        while (m_at < m_end && isJsonDigit(*m_at)) {
            ++m_at;
        }
    }
    token = std::string_view(start, std::size_t(m_at - start));
    plain = plain && token.size() <= kLongestPlainNumber;
    return m_at < m_end;
}

bool JsonTreeBuilder::number(Node& read)
{
    std::string_view token;
    bool plain = false;
    if (!scanNumber(token, plain)) {
        return false;
    }
    const std::optional<JsonNumber> number = parseJsonNumber(token);
    if (!number) {
        return false;
    }
    read = numberNode(*number);
    return true;
}

// The text after an opening quote, up to and past the closing one. The value keeps pointing into
// the text: strings are neither copied nor converted until asked for.
bool JsonTreeBuilder::string(Node& read)
{
    const char* body = m_at;
    bool escaped = false;
    while (m_at < m_end) {
        m_at = skipPlainText(m_at, m_end);
        if (m_at >= m_end) {
            break;
        }
        const auto c = static_cast<unsigned char>(*m_at);
        if (c == '"') {
            break;
        }
        if (c == '\\') {
            escaped = true;
            if (!escape()) {
                return false;
            }
        } else if (c < 0x20) {
            m_rawBytes = true;
            ++m_at;
        } else if (!utf8Character()) {
            return false;
        }
    }
    read = makeNode(JsonNode::Kind::String);
    read.text = body;
    read.size = std::uint32_t(std::min(m_at, m_end) - body);
    read.escaped = escaped;
    ++m_at;
    return m_at < m_end; // Qt wants more text after the closing quote
}

// A backslash and what it escapes: any one byte stands for itself, except "u" which takes four
// hex digits.
bool JsonTreeBuilder::escape()
{
    ++m_at;
    if (m_at >= m_end) {
        return false;
    }
    const auto escaped = static_cast<unsigned char>(*m_at++);
    if (escaped < 0x20 || escaped >= 0x80) {
        m_rawBytes = true;
        return true;
    }
    if (escaped != 'u') {
        return true;
    }
    if (m_end - m_at < 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        const char digit = *m_at++;
        if (!isJsonDigit(digit) && !(digit >= 'a' && digit <= 'f') && !(digit >= 'A' && digit <= 'F')) {
            return false;
        }
    }
    return true;
}

// One character of two to four bytes, as Qt's UTF-8 decoder takes it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool JsonTreeBuilder::utf8Character()
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(m_at);
    const std::ptrdiff_t left = m_end - m_at;
    const unsigned char lead = bytes[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    if (left < length || bytes[1] < low || bytes[1] > high) {
        return false;
    }
    for (int i = 2; i < length; ++i) {
        if (!isContinuation(bytes[i])) {
            return false;
        }
    }
    m_at += length;
    return true;
}

} // namespace kestovane
