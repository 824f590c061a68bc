/*
 * Edits a private copy of a category and offers the finished record to a handler. Typed names go
 * straight into m_category, while the colour is held apart as a QColor and the symbol stays in the
 * picker until save() gathers them. syncState() brings the title, the Save button and the tints
 * into line after a change of name or colour. A refusal by the handler keeps the dialog open;
 * otherwise the record is kept and the dialog accepted.
 */
#include "library/views/VoiceTrackCategoryEditorSheet.h"

#include "imaging/ImagingNames.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/ColorWellButton.h"
#include "platform/views/EditorSheetLayout.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolPickerView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

const QStringList& VoiceTrackCategoryEditorSheet::iconOptions()
{
    static const QStringList options{"mic.fill", "quote.bubble.fill", "sparkles", "person.wave.2.fill", "clock.fill",
        "bolt.fill", "moon.stars.fill", "sun.max.fill", "radio.fill", "tag.fill"};
    return options;
}

// m_category is declared before m_selectedColor, so the colour is read from the stored copy and
// not from the moved-from parameter. A hex text that cannot be read gives purple.
VoiceTrackCategoryEditorSheet::VoiceTrackCategoryEditorSheet(VoiceTrackCategory category, SaveHandler onSave, QWidget* parent)
    : QDialog(parent)
    , m_category(std::move(category))
    , m_onSave(std::move(onSave))
    , m_selectedColor(colorFromHex(m_category.colorHex).value_or(namedColor(NamedColor::purple)))
{
    QVBoxLayout* column = EditorSheetLayout::column(*this, kWidth);
    m_title = EditorSheetLayout::title(*column, *this, 17);

    // The name is set before textChanged is connected: the slot uses the note and the Save button,
    // which do not exist yet.
    m_name = new QLineEdit(m_category.name, this);
    m_name->setPlaceholderText(QStringLiteral("Category name"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_category.name = text;
        // The note speaks of the name that was refused, so it goes as soon as the text changes.
        m_nameTaken->hide();
        syncState();
    });
    column->addWidget(m_name);

    m_color = new ColorWellButton(QStringLiteral("Category color"), this);
    connect(m_color, &ColorWellButton::colorChosen, this, &VoiceTrackCategoryEditorSheet::setSelectedColor);
    EditorSheetLayout::addLabelledRow(*column, *this, QStringLiteral("Category color"), m_color);

    m_icons = new SymbolPickerView(QString(), iconOptions(), m_category.iconSymbol, m_selectedColor,
        {.packedCellSpacing = 6, .chosenProperty = "highlighted"}, this);
    column->addWidget(m_icons);

    m_nameTaken = EditorSheetLayout::problemNote(*column, *this, QStringLiteral("Another category already has this name."));

    const EditorSheetLayout::Buttons buttons = EditorSheetLayout::cancelAndSave(*column, *this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;
    // Neither button answers Return: the name field's Return would otherwise save half-typed names.
    m_save->setDefault(false);
    m_save->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_save, &QPushButton::clicked, this, &VoiceTrackCategoryEditorSheet::save);

    // Comes last because it touches the title, colour well, picker and Save button, which must all
    // exist.
    syncState();
}

// An empty name reads as a new category; a name of spaces already counts as typed.
QString VoiceTrackCategoryEditorSheet::titleText() const
{
    return m_category.name.isEmpty() ? QStringLiteral("New Voice Track Category") : QStringLiteral("Edit Voice Track Category");
}

QToolButton* VoiceTrackCategoryEditorSheet::iconButton(int option) const
{
    return m_icons->cell(option);
}

QLineEdit* VoiceTrackCategoryEditorSheet::symbolField() const
{
    return m_icons->field();
}

void VoiceTrackCategoryEditorSheet::setSelectedColor(const QColor& color)
{
    if (!color.isValid()) {
        return;
    }
    m_selectedColor = color;
    // The colour is made opaque here, so the preview tint and the stored hex carry no
    // transparency.
    m_selectedColor.setAlpha(255);
    syncState();
}

void VoiceTrackCategoryEditorSheet::syncState()
{
    m_title->setText(titleText());
    // A name of spaces only leaves Save disabled, although the title already reads as an edit.
    m_save->setEnabled(!trimmedName(m_category.name).isEmpty());
    m_color->setColor(m_selectedColor);
    m_icons->setAccent(m_selectedColor);
}

void VoiceTrackCategoryEditorSheet::save()
{
    // save() is public, so a direct call is held to the same rule as the button.
    if (!m_save->isEnabled()) {
        return;
    }
    // Works on a copy, so a refusal leaves m_category as it was typed.
    VoiceTrackCategory finished = m_category;
    // If the colour yields no hex text, the category keeps the one it had.
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        finished.colorHex = *hex;
    }
    // Stored as typed, spaces and all; only a blank field falls back to the microphone.
    const QString symbol = m_icons->symbol();
    finished.iconSymbol = trimmedName(symbol).isEmpty() ? QStringLiteral("mic.fill") : symbol;
    // Without a handler the record counts as accepted.
    if (m_onSave && !m_onSave(finished)) {
        m_nameTaken->show();
        return;
    }
    m_category = finished;
    accept();
}

} // namespace kestovane
