#include "library/views/MusicBucketEditorSheet.h"

#include "library/LibraryText.h"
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

namespace {

const QString kFallbackSymbol = QStringLiteral("folder.fill");

QColor fallbackBlue()
{
    return *colorFromHex(QStringLiteral("#3B82F6"));
}

} // namespace

const QStringList& MusicBucketEditorSheet::iconOptions()
{
    static const QStringList options{QStringLiteral("folder.fill"), QStringLiteral("music.note.list"),
        QStringLiteral("guitars.fill"), QStringLiteral("sparkles"), QStringLiteral("bolt.fill"), QStringLiteral("moon.stars.fill"),
        QStringLiteral("sun.max.fill"), QStringLiteral("car.fill"), QStringLiteral("heart.fill"), QStringLiteral("star.fill")};
    return options;
}

MusicBucketEditorSheet::MusicBucketEditorSheet(MusicCustomBucket workingCopy, OnSave onSave, QWidget* parent)
    : QDialog(parent)
    , m_bucket(std::move(workingCopy))
    , m_onSave(std::move(onSave))
    , m_selectedColor(colorFromHex(m_bucket.colorHex).value_or(fallbackBlue()))
{
    QVBoxLayout* column = EditorSheetLayout::column(*this, kWidth);
    m_title = EditorSheetLayout::title(*column, *this, 15);

    m_name = new QLineEdit(m_bucket.name, this);
    m_name->setPlaceholderText(QStringLiteral("Folder name"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_bucket.name = text;
        m_problem->hide();
        sync();
    });
    column->addWidget(m_name);

    m_colorWell = new ColorWellButton(QStringLiteral("Folder color"), this);
    connect(m_colorWell, &ColorWellButton::colorChosen, this, &MusicBucketEditorSheet::setSelectedColor);
    EditorSheetLayout::addLabelledRow(*column, *this, QStringLiteral("Folder color"), m_colorWell);

    m_icons = new SymbolPickerView(QStringLiteral("Folder icon"), iconOptions(), m_bucket.iconSymbol, m_selectedColor, {}, this);
    column->addWidget(m_icons);

    m_problem = EditorSheetLayout::problemNote(*column, *this);

    const EditorSheetLayout::Buttons buttons = EditorSheetLayout::cancelAndSave(*column, *this);
    m_cancel = buttons.cancel;
    m_cancel->setAutoDefault(false);
    m_save = buttons.save;
    connect(m_save, &QPushButton::clicked, this, &MusicBucketEditorSheet::save);
    sync();
}

QString MusicBucketEditorSheet::customIconSymbol() const
{
    return m_icons->symbol();
}

QLineEdit* MusicBucketEditorSheet::symbolField() const
{
    return m_icons->field();
}

QToolButton* MusicBucketEditorSheet::iconButton(const QString& symbol) const
{
    return m_icons->cell(iconOptions().indexOf(symbol));
}

void MusicBucketEditorSheet::setSelectedColor(const QColor& color)
{
    if (!color.isValid()) {
        return;
    }
    m_selectedColor = color.toRgb();
    m_selectedColor.setAlpha(255);
    sync();
}

void MusicBucketEditorSheet::sync()
{
    m_title->setText(m_bucket.name.isEmpty() ? QStringLiteral("New Music Folder") : QStringLiteral("Edit Music Folder"));
    m_save->setEnabled(!trimmedText(m_bucket.name).isEmpty());
    m_colorWell->setColor(m_selectedColor);
    m_icons->setAccent(m_selectedColor);
}

void MusicBucketEditorSheet::save()
{
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        m_bucket.colorHex = *hex;
    }
    const QString symbol = trimmedText(m_icons->symbol());
    m_bucket.iconSymbol = symbol.isEmpty() ? kFallbackSymbol : symbol;
    if (!m_onSave(m_bucket)) {
        // Another folder bears the name (ignoring case): nothing changed, the sheet stays.
        m_problem->setText(QStringLiteral("A folder named “%1” already exists.").arg(trimmedText(m_bucket.name)));
        m_problem->show();
        return;
    }
    accept();
}

} // namespace kestovane
