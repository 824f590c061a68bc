#pragma once

#include "platform/views/SymbolPickerView.h"

#include <QColor>
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestovane {

class ColorWellButton;

// The window-modal sheet that names a category (an imaging or voice-track category, a music
// folder) and chooses its colour and symbol. Each kind of category configures the texts, the
// symbols on offer and what a blank colour or symbol falls back to, and keeps its own record: the
// sheet hands the finished name, colour and symbol to `commit`, and a refused name (another
// category bears it) keeps the sheet open with a note. It writes nothing itself. Main thread only.
class CategoryEditorSheet : public QDialog {
    Q_OBJECT
public:
    // What every kind of category shares.
    struct Fields {
        QString name;
        QString colorHex;
        QString iconSymbol;
    };

    struct Config {
        int width = 360;
        int titlePixelSize = 17;
        QString newTitle;
        QString editTitle;
        // A category's wording unless the sheet names something else (a music folder).
        QString namePlaceholder = QStringLiteral("Category name");
        QString colorLabel = QStringLiteral("Category color");
        // Not empty: a check box with this text below the colour.
        QString optionBoxText;
        QString iconHeading;
        SymbolPickerView::Look iconLook;
        QStringList iconOptions;
        QColor fallbackColor;
        QString fallbackSymbol;
        // The note's text from the start; empty when `commit` words it on refusal.
        QString nameTakenNote;
        // The symbol is stored as typed, spaces and all; otherwise trimmed.
        bool keepsSymbolAsTyped = false;
        // A chosen colour is kept as RGB whatever its colour model.
        bool keepsColorAsRgb = false;
        // save() does nothing while Save is disabled (a blank name).
        bool saveNeedsName = true;
        // Save is the default button that Return presses.
        bool returnSaves = true;
        // Cancel takes Return while it has the focus.
        bool cancelTakesReturn = true;
    };

    QString titleText() const;
    QLabel* titleLabel() const { return m_title; }
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    QString customIconSymbol() const;
    // The grid cell of the option, in list order.
    QToolButton* iconButton(int option) const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* symbolField() const;
    QCheckBox* optionBox() const { return m_optionBox; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* nameTakenNote() const { return m_nameTaken; }

    void save();

protected:
    CategoryEditorSheet(Config config, const Fields& fields, QWidget* parent);

    // The name as typed, after each keystroke.
    virtual void nameEdited(const QString& name) = 0;
    // Takes the finished fields; false when another category bears the name.
    virtual bool commit(const Fields& finished) = 0;

private:
    void syncState();

    Config m_config;
    QString m_typedName;
    QString m_storedColorHex;
    QColor m_selectedColor;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    ColorWellButton* m_color = nullptr;
    QCheckBox* m_optionBox = nullptr;
    SymbolPickerView* m_icons = nullptr;
    QLabel* m_nameTaken = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
