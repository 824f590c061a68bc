#pragma once

#include "library/MusicCustomBucket.h"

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

// Names a custom music folder and chooses its colour and symbol, for a new folder or an existing
// one. It edits a working copy and hands it to `onSave`; the caller creates or updates the folder.
// When the caller refuses (another folder bears the name), the sheet says so and stays open.
// Main thread only.
class MusicBucketEditorSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 360;
    static const QStringList& iconOptions();

    // True when the folder was saved.
    using OnSave = std::function<bool(const MusicCustomBucket&)>;

    MusicBucketEditorSheet(MusicCustomBucket workingCopy, OnSave onSave, QWidget* parent = nullptr);

    const MusicCustomBucket& workingCopy() const { return m_bucket; }
    QColor selectedColor() const { return m_selectedColor; }
    void setSelectedColor(const QColor& color);
    QString customIconSymbol() const;

    QLabel* titleLabel() const { return m_title; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* symbolField() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QToolButton* iconButton(const QString& symbol) const;
    QLabel* problemLabel() const { return m_problem; }

    void save();

private:
    void sync();

    MusicCustomBucket m_bucket;
    OnSave m_onSave;
    QColor m_selectedColor;
    QLabel* m_title = nullptr;
    QLineEdit* m_name = nullptr;
    ColorWellButton* m_colorWell = nullptr;
    SymbolPickerView* m_icons = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace kestovane
