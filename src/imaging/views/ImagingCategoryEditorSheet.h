#pragma once

#include "imaging/ImagingCustomizationStore.h"

#include <QColor>
#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestovane {

class ColorWellButton;

class SymbolPickerView;

// The window-modal sheet that creates or edits an imaging category: name, colour, icon and
// whether its carts publish now-playing metadata. It writes nothing itself: Save hands the
// finished category and the publish flag to the handler, which answers whether it was taken; a
// refused name keeps the sheet open with a note. Main thread only.
class ImagingCategoryEditorSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    // Answers false when the name is taken by another category.
    using SaveHandler = std::function<bool(const ImagingCustomCategory& category, bool publishes)>;

    ImagingCategoryEditorSheet(ImagingCustomCategory category, bool publishesMetadata, SaveHandler onSave,
        QWidget* parent = nullptr);

    static const QStringList& iconOptions();

    const ImagingCustomCategory& category() const { return m_category; }
    QString titleText() const;
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    QString customIconSymbol() const;
    // The grid cell of the option, in list order.
    QToolButton* iconButton(int option) const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* symbolField() const;
    QCheckBox* publishBox() const { return m_publish; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* nameTakenNote() const { return m_nameTaken; }

    void save();

private:
    void syncState();

    ImagingCustomCategory m_category;
    SaveHandler m_onSave;
    QColor m_selectedColor;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    ColorWellButton* m_color = nullptr;
    QCheckBox* m_publish = nullptr;
    SymbolPickerView* m_icons = nullptr;
    QLabel* m_nameTaken = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
