#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace kestovane {

// Gives each distinct text a small number, 0, 1, 2 … in order of first sight, so that sets and
// counts of texts can be kept as plain arrays: a build tests tens of thousands of candidates per
// clock position against the same few sets, and array lookups keep that pass cheap.
class InternedTexts {
public:
    int idOf(const QString& text)
    {
        if (const auto entry = m_ids.constFind(text); entry != m_ids.cend()) {
            return *entry;
        }
        const int id = int(m_texts.size());
        m_ids.insert(text, id);
        m_texts.append(text);
        return id;
    }

    // The number of a text seen before, or -1.
    int find(const QString& text) const { return m_ids.value(text, -1); }
    const QString& text(int id) const { return m_texts.at(id); }
    int size() const { return int(m_texts.size()); }

private:
    QHash<QString, int> m_ids;
    QStringList m_texts;
};

} // namespace kestovane
