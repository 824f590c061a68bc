#pragma once

#include <QString>

class QDialog;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace kestovane {

// The frame the small editor sheets share (a folder, a category): a window-modal sheet of fixed
// width with a title at the top, rows in one column, a red note for a refused save, and Cancel and
// Save at the bottom right.
class EditorSheetLayout {
public:
    struct Buttons {
        QPushButton* cancel = nullptr;
        QPushButton* save = nullptr;
    };

    // Makes the sheet window-modal at `width` and gives it its column.
    static QVBoxLayout* column(QDialog& sheet, int width);
    // A demi-bold title of `pixelSize`, added to the column.
    static QLabel* title(QVBoxLayout& column, QWidget& sheet, int pixelSize);
    // A row with `label` at the left and `control` at the right.
    static void addLabelledRow(QVBoxLayout& column, QWidget& sheet, const QString& label, QWidget* control);
    // A hidden, word-wrapping note in the system red, added to the column.
    static QLabel* problemNote(QVBoxLayout& column, QWidget& sheet, const QString& text = {});
    // Cancel (rejects the sheet) and Save (the default button), added to the column; the caller
    // connects Save.
    static Buttons cancelAndSave(QVBoxLayout& column, QDialog& sheet);
};

} // namespace kestovane
