#pragma once

#include <QWidget>

#include <optional>

class QLabel;

namespace kestovane {

// One caption block of the segue editor's header row: the lane's word ("TRACK A", "OVERLAY"),
// the item's title on one line, its artist when it has one, and its length in whole seconds once
// the analysis has loaded. Titles and artists are shown as plain text.
class SegueLaneCaption final : public QWidget {
    Q_OBJECT

public:
    SegueLaneCaption(Qt::Alignment alignment, QWidget* parent = nullptr);

    void setContent(const QString& word, const QString& title, const std::optional<QString>& artist,
        std::optional<double> durationSeconds);
    // Colours the title (the line that sets no colour of its own); the others stay secondary.
    void setTitleColor(const QColor& color);
    QColor titleColor() const;

    QString wordText() const;
    QString titleText() const;
    // Empty while the duration line is hidden.
    QString durationText() const;

private:
    QLabel* m_word;
    QLabel* m_title;
    QLabel* m_artist;
    QLabel* m_duration;
};

} // namespace kestovane
