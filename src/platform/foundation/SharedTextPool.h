#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <unordered_map>

namespace kestovane {

class JsonNode;

// Lets the equal texts of many decoded records share one copy while a large stored file is read:
// a library's song cache repeats its artists, albums, genres and lengths thousands of times, and
// each copy would cost an allocation, a conversion to UTF-16 and its memory for as long as the
// library lives. A pool is open on the thread that made it until it is destroyed; reading a text
// anywhere else makes a copy of its own, as always.
class SharedTextPool {
public:
    SharedTextPool();
    ~SharedTextPool();
    SharedTextPool(const SharedTextPool&) = delete;
    SharedTextPool& operator=(const SharedTextPool&) = delete;

    // The node's text (a string node); the pool's copy when a pool is open on this thread.
    static QString textOf(const JsonNode& node);

private:
    struct BytesHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
    };

    std::unordered_map<std::string, QString, BytesHash, std::equal_to<>> m_texts; // by their UTF-8 bytes
    SharedTextPool* m_enclosing = nullptr;
};

} // namespace kestovane
