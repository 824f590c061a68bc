#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kestovane {

class SettingsWindowModel;

// The settings search's results: one row per match, in index order, with dividers between rows,
// or a card that repeats the typed text when nothing matches. Rebuilt from the model's search
// text; a click opens the result's page and ends the search.
class SettingsSearchResultsPage final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSearchResultsPage(SettingsWindowModel& model, QWidget* parent = nullptr);

    // Shows the current search text's results.
    void render();
    int resultRowCount() const { return m_rowCount; }
    int dividerCount() const { return m_dividerCount; }
    // The no-match line as shown (rich text with the typed text escaped), empty when results show.
    QString noMatchText() const { return m_noMatchText; }

private:
    QWidget* makeResultRow(int index);
    void clearCard();

    SettingsWindowModel& m_model;
    QVBoxLayout* m_cardContent = nullptr;
    QString m_shownText;
    int m_rowCount = 0;
    int m_dividerCount = 0;
    QString m_noMatchText;
};

} // namespace kestovane
