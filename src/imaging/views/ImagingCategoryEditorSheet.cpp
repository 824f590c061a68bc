#include "imaging/views/ImagingCategoryEditorSheet.h"

#include "imaging/ImagingNames.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/ColorWellButton.h"
#include "platform/views/EditorSheetLayout.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolPickerView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

const QStringList& ImagingCategoryEditorSheet::iconOptions()
{
    static const QStringList options{"tag.fill", "megaphone.fill", "clock.fill", "sun.max.fill", "moon.stars.fill",
        "sparkles", "radio.fill", "bolt.fill", "music.note", "mic.fill"};
    return options;
}

ImagingCategoryEditorSheet::ImagingCategoryEditorSheet(ImagingCustomCategory category, bool publishesMetadata,
    SaveHandler onSave, QWidget* parent)
    : QDialog(parent)
    , m_category(std::move(category))
    , m_onSave(std::move(onSave))
    , m_selectedColor(colorFromHex(m_category.colorHex).value_or(namedColor(NamedColor::orange)))
{
    QVBoxLayout* column = EditorSheetLayout::column(*this, kWidth);
    m_title = EditorSheetLayout::title(*column, *this, 17);

    m_name = new QLineEdit(m_category.name, this);
    m_name->setPlaceholderText(QStringLiteral("Category name"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_category.name = text;
        m_nameTaken->hide();
        syncState();
    });
    column->addWidget(m_name);

    m_color = new ColorWellButton(QStringLiteral("Category color"), this);
    connect(m_color, &ColorWellButton::colorChosen, this, &ImagingCategoryEditorSheet::setSelectedColor);
    EditorSheetLayout::addLabelledRow(*column, *this, QStringLiteral("Category color"), m_color);

    m_publish = new QCheckBox(QStringLiteral("Publish metadata when this category plays"), this);
    m_publish->setChecked(publishesMetadata);
    column->addWidget(m_publish);

    m_icons = new SymbolPickerView(QStringLiteral("Category icon"), iconOptions(), m_category.iconSymbol, m_selectedColor,
        {.headingPixelSize = 12, .packedCellSpacing = 6, .chosenProperty = "highlighted"}, this);
    column->addWidget(m_icons);

    m_nameTaken = EditorSheetLayout::problemNote(*column, *this, QStringLiteral("Another category already has this name."));

    const EditorSheetLayout::Buttons buttons = EditorSheetLayout::cancelAndSave(*column, *this);
    m_cancel = buttons.cancel;
    m_save = buttons.save;
    connect(m_save, &QPushButton::clicked, this, &ImagingCategoryEditorSheet::save);

    syncState();
}

QString ImagingCategoryEditorSheet::titleText() const
{
    return m_category.name.isEmpty() ? QStringLiteral("New Imaging Category") : QStringLiteral("Edit Imaging Category");
}

QToolButton* ImagingCategoryEditorSheet::iconButton(int option) const
{
    return m_icons->cell(option);
}

QLineEdit* ImagingCategoryEditorSheet::symbolField() const
{
    return m_icons->field();
}

QString ImagingCategoryEditorSheet::customIconSymbol() const
{
    return m_icons->symbol();
}

void ImagingCategoryEditorSheet::setSelectedColor(const QColor& color)
{
    if (!color.isValid()) {
        return;
    }
    m_selectedColor = color;
    m_selectedColor.setAlpha(255);
    syncState();
}

void ImagingCategoryEditorSheet::syncState()
{
    m_title->setText(titleText());
    m_save->setEnabled(!trimmedName(m_category.name).isEmpty());
    m_color->setColor(m_selectedColor);
    m_icons->setAccent(m_selectedColor);
}

void ImagingCategoryEditorSheet::save()
{
    if (!m_save->isEnabled()) {
        return;
    }
    ImagingCustomCategory finished = m_category;
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        finished.colorHex = *hex;
    }
    const QString symbol = trimmedName(m_icons->symbol());
    finished.iconSymbol = symbol.isEmpty() ? QStringLiteral("tag.fill") : symbol;
    if (m_onSave && !m_onSave(finished, m_publish->isChecked())) {
        m_nameTaken->show();
        return;
    }
    m_category = finished;
    accept();
}

} // namespace kestovane
