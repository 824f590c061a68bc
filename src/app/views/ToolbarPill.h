#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

// A toolbar pill: a plain button whose label is a symbol (or a round dot) and a text in a row, on a
// rounded rectangle filled with one colour and outlined, one pixel wide, with another.
// Main thread only.
class ToolbarPill final : public QAbstractButton {
    Q_OBJECT
public:
    struct Dot {
        QColor color;
        // A soft halo of this colour around the dot; fully transparent for none.
        QColor glow;

        bool operator==(const Dot&) const = default;
    };

    struct Look {
        QString symbol; // drawn when there is no dot
        std::optional<Dot> dot;
        QString title;
        QColor contentColor; // the symbol's and the title's
        QColor fill;
        QColor outline;
        QFont::Weight weight = QFont::DemiBold;
        bool monospaced = false;
        int spacing = 6;

        bool operator==(const Look&) const = default;
    };

    static constexpr int kSymbolSize = 12;
    static constexpr int kDotSize = 8;
    static constexpr int kTitlePixelSize = 11;
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 5;
    static constexpr int kCornerRadius = 6;

    explicit ToolbarPill(QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // A compact pill shows its symbol only, for a toolbar short of room; the title stays the
    // button's text for the screen reader.
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The titles the pill shows in turn (its states): it asks for room for the widest of them and
    // the title of its look, so a change of state never moves the controls beside it.
    void setReservedTitles(QStringList titles);

    QSize sizeHint() const override;
    // The size it asks for in either form, without taking it.
    QSize sizeHintFor(bool compact) const;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;
    int markWidth() const;

    Look m_look;
    QStringList m_reservedTitles;
    bool m_compact = false;
};

} // namespace kestovane
