#include "platform/foundation/SharedTextPool.h"

#include "platform/foundation/JsonTree.h"

namespace kestovane {

namespace {

thread_local SharedTextPool* openPool = nullptr;

} // namespace

SharedTextPool::SharedTextPool() : m_enclosing(openPool)
{
    openPool = this;
}

SharedTextPool::~SharedTextPool()
{
    openPool = m_enclosing;
}

QString SharedTextPool::textOf(const JsonNode& node)
{
    // Texts with escapes are rare and are not the same bytes as their text: each is its own.
    if (!openPool || node.hasEscapes()) {
        return node.toString();
    }
    const std::string_view bytes = node.rawText();
    const auto found = openPool->m_texts.find(bytes);
    if (found != openPool->m_texts.end()) {
        return found->second;
    }
    QString text = node.toString();
    openPool->m_texts.emplace(std::string(bytes), text);
    return text;
}

} // namespace kestovane
