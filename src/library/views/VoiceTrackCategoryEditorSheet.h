#pragma once

#include "recording/VoiceTrackCategory.h"

#include <QColor>
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kestovane {

class ColorWellButton;
class SymbolPickerView;

// The window-modal sheet that creates or edits a voice-track category: name, colour and icon. It
// stores nothing itself: Save hands the finished record to the handler, which answers whether it
// was taken; a name another category bears keeps the sheet open with a note. Main thread only.
class VoiceTrackCategoryEditorSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    // Answers false when another category already bears the name.
    using SaveHandler = std::function<bool(const VoiceTrackCategory& category)>;

    VoiceTrackCategoryEditorSheet(VoiceTrackCategory category, SaveHandler onSave, QWidget* parent = nullptr);

    static const QStringList& iconOptions();

    // The record as typed so far (and, after Save, as stored).
    const VoiceTrackCategory& category() const { return m_category; }
    QString titleText() const;
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    QToolButton* iconButton(int option) const;
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* symbolField() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* nameTakenNote() const { return m_nameTaken; }

    void save();

private:
    void syncState();

    VoiceTrackCategory m_category;
    SaveHandler m_onSave;
    QColor m_selectedColor;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    ColorWellButton* m_color = nullptr;
    SymbolPickerView* m_icons = nullptr;
    QLabel* m_nameTaken = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
