#pragma once

#include <QTextEdit>

namespace kestovane {

// Lyrics as selectable plain text with extra space between the lines, as tall as its text (the
// sheet's scroll area scrolls, not this view). Text from outside: never read as rich text.
class LyricsTextView final : public QTextEdit {
    Q_OBJECT
public:
    static constexpr int kExtraLineSpacing = 5;

    explicit LyricsTextView(const QString& lyrics, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace kestovane
