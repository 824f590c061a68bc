/*
 * Builds the sheet's controls from its configuration and keeps the typed name and chosen colour as
 * working state. Changes to either end in syncState, which pushes that state into the title, Save
 * button, colour well and symbol picker. The symbol stays in the picker until save reads it. There
 * the finished fields go to the subclass's commit, and the sheet closes only if it accepts them.
 */
#include "platform/views/CategoryEditorSheet.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/ColorWellButton.h"
#include "platform/views/EditorSheetLayout.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

// Members initialise in declaration order, so m_config is filled before m_selectedColor reads its
// fallback; `config` is moved from by then.
CategoryEditorSheet::CategoryEditorSheet(Config config, const Fields& fields, QWidget* parent)
    : QDialog(parent)
    , m_config(std::move(config))
    , m_typedName(fields.name)
    , m_storedColorHex(fields.colorHex)
    , m_selectedColor(colorFromHex(fields.colorHex).value_or(m_config.fallbackColor))
{
    QVBoxLayout* column = EditorSheetLayout::column(*this, m_config.width);
    m_title = EditorSheetLayout::title(*column, *this, m_config.titlePixelSize);

    m_name = new QLineEdit(fields.name, this);
    m_name->setPlaceholderText(m_config.namePlaceholder);
    // Connected once the field has its initial text, so construction never calls nameEdited, which
    // is still pure virtual here.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_typedName = text;
        nameEdited(text);
        m_nameTaken->hide();
        syncState();
    });
    column->addWidget(m_name);

    m_color = new ColorWellButton(m_config.colorLabel, this);
    connect(m_color, &ColorWellButton::colorChosen, this, &CategoryEditorSheet::setSelectedColor);
    EditorSheetLayout::addLabelledRow(*column, *this, m_config.colorLabel, m_color);

    if (!m_config.optionBoxText.isEmpty()) {
        m_optionBox = new QCheckBox(m_config.optionBoxText, this);
        column->addWidget(m_optionBox);
    }

    m_icons = new SymbolPickerView(m_config.iconHeading, m_config.iconOptions, fields.iconSymbol, m_selectedColor,
        m_config.iconLook, this);
    column->addWidget(m_icons);

    m_nameTaken = EditorSheetLayout::problemNote(*column, *this, m_config.nameTakenNote);

    const EditorSheetLayout::Buttons buttons = EditorSheetLayout::cancelAndSave(*column, *this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;
    if (!m_config.returnSaves) {
        m_save->setDefault(false);
        m_save->setAutoDefault(false);
    }
    if (!m_config.cancelTakesReturn) {
        m_cancel->setAutoDefault(false);
    }
    connect(m_save, &QPushButton::clicked, this, &CategoryEditorSheet::save);

    // Comes last because it dereferences controls created above.
    syncState();
}

// An empty name reads as a new category; a name of spaces already counts as typed.
QString CategoryEditorSheet::titleText() const
{
    return m_typedName.isEmpty() ? m_config.newTitle : m_config.editTitle;
}

QToolButton* CategoryEditorSheet::iconButton(int option) const
{
    return m_icons->cell(option);
}

QLineEdit* CategoryEditorSheet::symbolField() const
{
    return m_icons->field();
}

QString CategoryEditorSheet::customIconSymbol() const
{
    return m_icons->symbol();
}

void CategoryEditorSheet::setSelectedColor(const QColor& color)
{
    if (!color.isValid()) {
        return;
    }
    m_selectedColor = m_config.keepsColorAsRgb ? color.toRgb() : color;
    // Transparency is dropped: an alpha of 100 becomes 255.
    m_selectedColor.setAlpha(255);
    syncState();
}

void CategoryEditorSheet::syncState()
{
    m_title->setText(titleText());
    m_save->setEnabled(!m_typedName.trimmed().isEmpty());
    m_color->setColor(m_selectedColor);
    m_icons->setAccent(m_selectedColor);
}

void CategoryEditorSheet::save()
{
    // save can also be called directly, where a disabled button stops nothing.
    if (m_config.saveNeedsName && !m_save->isEnabled()) {
        return;
    }
    // The stored hex is handed on when the selected colour yields none.
    Fields finished{m_typedName, m_storedColorHex, {}};
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        finished.colorHex = *hex;
    }
    const QString symbol = m_icons->symbol();
    const QString trimmed = symbol.trimmed();
    // A typed " star " goes out unchanged or as "star", depending on keepsSymbolAsTyped; spaces
    // alone give the fallback either way.
    finished.iconSymbol = trimmed.isEmpty() ? m_config.fallbackSymbol : (m_config.keepsSymbolAsTyped ? symbol : trimmed);
    // On refusal the entries stay, and the next change to the name hides the note.
    if (!commit(finished)) {
        m_nameTaken->show();
        return;
    }
    m_storedColorHex = finished.colorHex;
    accept();
}

} // namespace kestovane
