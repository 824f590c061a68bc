/*
 * Edits one imaging category in a dialog: its name, colour, icon symbol and whether its metadata
 * is published. Edits to the name, colour or symbol run through syncState, which derives the
 * title, the Save button and the icon highlights from the current values. Save builds a finished
 * copy and offers it to the handler; a refusal shows the name warning and keeps the dialog open,
 * while success accepts it.
 */
#include "library/views/ImagingCategoryEditorSheet.h"

#include "imaging/ImagingNames.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kIconColumns = 7;

// Scales the colour's own alpha and returns it as #AARRGGBB, the form the style sheets below take.
// Opaque red at 0.2 has alpha 51 and gives #33ff0000.
QString rgba(QColor color, double opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color.name(QColor::HexArgb);
}

} // namespace

// The order matters: button i in m_iconButtons stands for option i here, and syncState pairs the
// two by index.
const QStringList& ImagingCategoryEditorSheet::iconOptions()
{
    static const QStringList options{"tag.fill", "megaphone.fill", "clock.fill", "sun.max.fill", "moon.stars.fill",
        "sparkles", "radio.fill", "bolt.fill", "music.note", "mic.fill"};
    return options;
}

// The colour is read from m_category because the parameter has been moved from by then. Members
// initialise in the order they are declared, so m_category has to be declared before
// m_selectedColor. A colour text that cannot be read falls back to orange.
ImagingCategoryEditorSheet::ImagingCategoryEditorSheet(ImagingCustomCategory category, bool publishesMetadata,
    SaveHandler onSave, QWidget* parent)
    : QDialog(parent)
    , m_category(std::move(category))
    , m_onSave(std::move(onSave))
    , m_selectedColor(colorFromHex(m_category.colorHex).value_or(namedColor(NamedColor::orange)))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_name = new QLineEdit(m_category.name, this);
    m_name->setPlaceholderText(QStringLiteral("Category name"));
    // The handler uses m_nameTaken and, through syncState, widgets made further down. That works
    // because the initial text was set before the connection, so it first runs on an edit after
    // construction.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_category.name = text;
        // The warning belongs to the name that was refused, so it goes as soon as the name is
        // edited.
        m_nameTaken->hide();
        syncState();
    });
    column->addWidget(m_name);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("Category color"), this));
    colorRow->addStretch(1);
    m_color = new QPushButton(this);
    m_color->setFixedSize(44, 22);
    m_color->setAccessibleName(QStringLiteral("Category color"));
    connect(m_color, &QPushButton::clicked, this, [this] {
        auto* picker = new QColorDialog(m_selectedColor, this);
        // open() returns at once and leaves the picker on the heap, so it has to delete itself
        // when closed.
        picker->setAttribute(Qt::WA_DeleteOnClose);
        picker->setOption(QColorDialog::ShowAlphaChannel, false);
        connect(picker, &QColorDialog::colorSelected, this, &ImagingCategoryEditorSheet::setSelectedColor);
        picker->open();
    });
    colorRow->addWidget(m_color);
    column->addLayout(colorRow);

    m_publish = new QCheckBox(QStringLiteral("Publish metadata when this category plays"), this);
    m_publish->setChecked(publishesMetadata);
    column->addWidget(m_publish);

    auto* icons = new QVBoxLayout;
    icons->setSpacing(10);
    auto* iconTitle = new QLabel(QStringLiteral("Category icon"), this);
    QFont iconTitleFont = iconTitle->font();
    iconTitleFont.setPixelSize(12);
    iconTitleFont.setWeight(QFont::Medium);
    iconTitle->setFont(iconTitleFont);
    icons->addWidget(iconTitle);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(6);
    for (int i = 0; i < iconOptions().size(); ++i) {
        const QString option = iconOptions().at(i);
        auto* button = new QToolButton(this);
        button->setFixedSize(34, 34);
        button->setIconSize(QSize(18, 18));
        button->setToolTip(option);
        button->setAccessibleName(option);
        // The symbol field is the one place the choice is kept. A click writes the option there,
        // and the field's textChanged signal then updates the highlights, just as typing the same
        // name would.
        connect(button, &QToolButton::clicked, this, [this, option] { m_symbol->setText(option); });
        // Fills the grid row by row: with seven columns, option 6 ends row 0 and option 7 starts
        // row 1 at column 0.
        grid->addWidget(button, i / kIconColumns, i % kIconColumns);
        m_iconButtons.append(button);
    }
    // The empty column after the last icon takes the spare width, which keeps the icons together
    // on the left.
    grid->setColumnStretch(kIconColumns, 1);
    icons->addLayout(grid);
    m_symbol = new QLineEdit(m_category.iconSymbol, this);
    m_symbol->setPlaceholderText(QStringLiteral("Custom symbol name"));
    connect(m_symbol, &QLineEdit::textChanged, this, &ImagingCategoryEditorSheet::syncState);
    icons->addWidget(m_symbol);
    column->addLayout(icons);

    m_nameTaken = new QLabel(QStringLiteral("Another category already has this name."), this);
    QPalette warning = m_nameTaken->palette();
    warning.setColor(QPalette::WindowText, namedColor(NamedColor::red));
    m_nameTaken->setPalette(warning);
    m_nameTaken->hide();
    column->addWidget(m_nameTaken);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &ImagingCategoryEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);

    // Comes last because syncState touches the title, the colour button, the symbol field, the
    // icon buttons and Save, which must all exist.
    syncState();
}

QString ImagingCategoryEditorSheet::titleText() const
{
    return m_category.name.isEmpty() ? QStringLiteral("New Imaging Category") : QStringLiteral("Edit Imaging Category");
}

QString ImagingCategoryEditorSheet::customIconSymbol() const
{
    return m_symbol->text();
}

void ImagingCategoryEditorSheet::setSelectedColor(const QColor& color)
{
    // An invalid colour leaves the earlier choice in place.
    if (!color.isValid()) {
        return;
    }
    m_selectedColor = color;
    // The chosen colour is kept opaque; the faint icon background gets its transparency
    // separately, through rgba.
    m_selectedColor.setAlpha(255);
    syncState();
}

// Can be called at any time after construction, as it recomputes everything from m_category,
// m_selectedColor and the symbol field and changes none of them.
void ImagingCategoryEditorSheet::syncState()
{
    m_title->setText(titleText());
    // A name made up of spaces alone counts as empty, so it cannot be saved.
    m_save->setEnabled(!trimmedName(m_category.name).isEmpty());
    m_color->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 5px; }")
                               .arg(m_selectedColor.name(), rgba(namedColor(NamedColor::primaryLabel), 0.3)));
    const QString chosen = m_symbol->text();
    for (int i = 0; i < m_iconButtons.size(); ++i) {
        const QString option = iconOptions().at(i);
        // The comparison is exact: a custom symbol name that matches no option leaves all the
        // buttons plain.
        const bool highlighted = option == chosen;
        m_iconButtons[i]->setIcon(SymbolIcons::icon(option, namedColor(NamedColor::primaryLabel), QSize(18, 18)));
        m_iconButtons[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 8px; }")
                                            .arg(highlighted ? rgba(m_selectedColor, 0.2)
                                                             : rgba(namedColor(NamedColor::secondaryLabel), 0.08)));
        m_iconButtons[i]->setProperty("highlighted", highlighted);
    }
}

void ImagingCategoryEditorSheet::save()
{
    // Repeats the button's condition for calls that do not come from a click, so an empty name
    // does not reach the handler.
    if (!m_save->isEnabled()) {
        return;
    }
    // Works on a copy, so that a refused save leaves m_category as it was and the user can go on
    // editing.
    ImagingCustomCategory finished = m_category;
    // If the colour has no hex form, the copy keeps the colour text the category already had.
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        finished.colorHex = *hex;
    }
    const QString symbol = trimmedName(m_symbol->text());
    // A blank symbol field falls back to the tag icon, so the saved category has a symbol to draw.
    finished.iconSymbol = symbol.isEmpty() ? QStringLiteral("tag.fill") : symbol;
    // A false result is taken to mean that the name is in use. Without a handler the dialog
    // accepts straight away.
    if (m_onSave && !m_onSave(finished, m_publish->isChecked())) {
        m_nameTaken->show();
        return;
    }
    m_category = finished;
    accept();
}

} // namespace kestovane
