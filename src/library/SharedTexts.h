#pragma once

#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace kestovane {

// Lets equal texts share one copy: a library repeats its artists, albums, genres and lengths
// thousands of times. A text met for the first time is copied into memory of the calling thread,
// so texts read on a worker do not keep that worker's scratch memory from being given back.
// One thread at a time.
class SharedTexts {
public:
    QString shared(const QString& text);
    std::optional<QString> shared(const std::optional<QString>& text);
    // A copy of its own, for texts that seldom repeat (titles).
    static QString compactCopy(const QString& text);

    // Hands the texts over (to be let go of elsewhere) and starts empty.
    QSet<QString> take() { return std::exchange(m_texts, {}); }

private:
    QSet<QString> m_texts;
};

} // namespace kestovane
