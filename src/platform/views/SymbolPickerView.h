#pragma once

#include <QColor>
#include <QSize>
#include <QStringList>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace kestovane {

// A heading over a grid of symbol cells, seven to a row unless the look says otherwise, and a field
// for any other symbol name. Clicking a cell writes its name into the field; the cell whose name
// the field holds exactly sits on a wash of the accent colour and carries the look's
// `chosenProperty` as true. Without the field (`customField` false) only the grid's symbols, or
// what setSymbol() gives, can be chosen, and the field stays hidden.
// Main thread only.
class SymbolPickerView final : public QWidget {
    Q_OBJECT
public:
    struct Look {
        // 0 keeps the heading at the default size.
        int headingPixelSize = 0;
        // The gap between cells packed to the left; below 0 the cells spread over the width,
        // each centred in its column.
        int packedCellSpacing = -1;
        const char* chosenProperty = "chosen";
        int columns = 7;
        bool customField = true;
        QSize cellSize{34, 34};
        int symbolPixelSize = 18;
        // A thin accent outline around the chosen cell.
        bool outlineChosen = false;
    };

    SymbolPickerView(const QString& heading, QStringList options, const QString& symbol, const QColor& accent,
        Look look, QWidget* parent = nullptr);

    const QStringList& options() const { return m_options; }
    // The grid cell of the option, in list order.
    QToolButton* cell(int option) const { return m_cells.value(option); }
    QLineEdit* field() const { return m_field; }
    QString symbol() const;
    void setSymbol(const QString& symbol);
    void setAccent(const QColor& accent);

signals:
    void symbolChanged(const QString& symbol);

private:
    void restyle();

    QStringList m_options;
    Look m_look;
    QColor m_accent;
    QList<QToolButton*> m_cells;
    QLineEdit* m_field = nullptr;
};

} // namespace kestovane
