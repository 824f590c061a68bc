#include "platform/foundation/JsonSyntaxCheck.h"

#include "platform/foundation/JsonText.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestovane {

namespace {

// Qt's parser refuses a document nested deeper than this.
constexpr int kDeepestNesting = 1024;

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// Follows the parser of Qt's JSON reader step by step, so that it refuses exactly what that parser
// refuses; it only checks, so it keeps no values.
class JsonSyntaxChecker {
public:
    JsonSyntaxChecker(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    JsonSyntax check()
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(m_at);
        if (m_end - m_at > 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            m_at += 3;
        }
        const char token = nextToken();
        const bool read = token == '[' ? array() : token == '{' ? object() : false;
        if (!read) {
            return JsonSyntax::invalid;
        }
        skipSpace();
        if (m_at < m_end) {
            return JsonSyntax::invalid; // garbage after the document
        }
        return m_rawBytes ? JsonSyntax::validWithRawBytes : JsonSyntax::valid;
    }

private:
    // False at the end of the text.
    bool skipSpace()
    {
        while (m_at < m_end && isJsonSpace(*m_at)) {
            ++m_at;
        }
        return m_at < m_end;
    }

    // The next structural character or quote, consumed; 0 for anything else (consumed too) or at
    // the end.
    char nextToken()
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

    bool object()
    {
        if (++m_depth > kDeepestNesting) {
            return false;
        }
        char token = nextToken();
        while (token == '"') {
            if (!string() || nextToken() != ':' || !skipSpace() || !value()) {
                return false;
            }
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
        return token == '}';
    }

    bool array()
    {
        if (++m_depth > kDeepestNesting) {
            return false;
        }
        if (!skipSpace()) {
            return false;
        }
        if (*m_at == ']') {
            ++m_at;
        } else {
            for (;;) {
                if (!skipSpace() || !value()) {
                    return false;
                }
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
        return true;
    }

    // The text is not at its end.
    bool value()
    {
        switch (*m_at++) {
        case 'n':
            return word("ull");
        case 't':
            return word("rue");
        case 'f':
            return word("alse");
        case '"':
            return string();
        case '[':
            return array();
        case '{':
            return object();
        case ',':
        case '}':
        case ']':
            return false;
        default:
            --m_at;
            return number();
        }
    }

    // The rest of a literal; Qt wants one byte more to follow it.
    bool word(std::string_view rest)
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

    bool number()
    {
        const char* start = m_at;
        if (m_at < m_end && *m_at == '-') {
            ++m_at;
        }
        if (m_at < m_end && *m_at == '0') {
            ++m_at;
        } else {
            while (m_at < m_end && isDigit(*m_at)) {
                ++m_at;
            }
        }
        if (m_at < m_end && *m_at == '.') {
            ++m_at;
            while (m_at < m_end && isDigit(*m_at)) {
                ++m_at;
            }
        }
        if (m_at < m_end && (*m_at == 'e' || *m_at == 'E')) {
            ++m_at;
            if (m_at < m_end && (*m_at == '-' || *m_at == '+')) {
                ++m_at;
            }
            while (m_at < m_end && isDigit(*m_at)) {
                ++m_at;
            }
        }
        if (m_at >= m_end) {
            return false; // the text ends inside a number
        }
        return parseJsonNumber(std::string_view(start, std::size_t(m_at - start))).has_value();
    }

    // The text after an opening quote, up to and past the closing one.
    bool string()
    {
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
        ++m_at;
        return m_at < m_end; // Qt wants more text after the closing quote
    }

    // A backslash and what it escapes: any one byte stands for itself, except "u" which takes
    // four hex digits.
    bool escape()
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
            if (!isDigit(digit) && !(digit >= 'a' && digit <= 'f') && !(digit >= 'A' && digit <= 'F')) {
                return false;
            }
        }
        return true;
    }

    // One character of two to four bytes, as Qt's UTF-8 decoder takes it: no overlong forms, no
    // surrogates, nothing past U+10FFFF.
    bool utf8Character()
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

    // Past the printable ASCII that needs no look: everything but quotes, backslashes, control
    // characters and bytes of multi-byte characters. Artwork strings are hundreds of kilobytes.
    static const char* skipPlainText(const char* at, const char* end)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i belowSpace = _mm_set1_epi8(0x1F);
        while (end - at >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            // Signed compare: bytes of 0x80 and up are negative, so they count as below a space.
            const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                _mm_cmpgt_epi8(_mm_add_epi8(belowSpace, _mm_set1_epi8(1)), chunk));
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

    const char* m_at;
    const char* m_end;
    int m_depth = 0;
    bool m_rawBytes = false;
};

} // namespace

JsonSyntax checkJsonSyntax(std::string_view text)
{
    return JsonSyntaxChecker(text.data(), text.data() + text.size()).check();
}

} // namespace kestovane
