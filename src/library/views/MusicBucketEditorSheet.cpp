#include "library/views/MusicBucketEditorSheet.h"

#include "library/LibraryText.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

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

const QString kFallbackSymbol = QStringLiteral("folder.fill");

// A symbol the icon map does not know is drawn as the folder; a typed name never becomes a path.
QString drawableSymbol(const QString& symbol)
{
    return SymbolIcons::hasBundledSymbol(symbol) ? symbol : kFallbackSymbol;
}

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
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    column->addWidget(m_title);

    m_name = new QLineEdit(m_bucket.name, this);
    m_name->setPlaceholderText(QStringLiteral("Folder name"));
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_bucket.name = text;
        m_problem->hide();
        sync();
    });
    column->addWidget(m_name);

    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(new QLabel(QStringLiteral("Folder color"), this));
    colorRow->addStretch(1);
    m_colorWell = new QPushButton(this);
    m_colorWell->setFixedSize(44, 24);
    m_colorWell->setAccessibleName(QStringLiteral("Folder color"));
    connect(m_colorWell, &QPushButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(m_selectedColor, this, QStringLiteral("Folder color"));
        if (chosen.isValid()) {
            setSelectedColor(chosen);
        }
    });
    colorRow->addWidget(m_colorWell);
    column->addLayout(colorRow);

    auto* iconSection = new QVBoxLayout;
    iconSection->setSpacing(10);
    auto* iconHeading = new QLabel(QStringLiteral("Folder icon"), this);
    QFont headingFont = iconHeading->font();
    headingFont.setWeight(QFont::Medium);
    iconHeading->setFont(headingFont);
    iconSection->addWidget(iconHeading);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    const QStringList& options = iconOptions();
    for (int i = 0; i < options.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setFixedSize(34, 34);
        button->setAutoRaise(true);
        button->setIconSize(QSize(18, 18));
        button->setToolTip(options.at(i));
        connect(button, &QToolButton::clicked, this, [this, symbol = options.at(i)] { m_symbol->setText(symbol); });
        grid->addWidget(button, i / 7, i % 7, Qt::AlignCenter);
        m_iconButtons.append(button);
    }
    iconSection->addLayout(grid);
    m_symbol = new QLineEdit(m_bucket.iconSymbol, this);
    m_symbol->setPlaceholderText(QStringLiteral("Custom symbol name"));
    connect(m_symbol, &QLineEdit::textChanged, this, &MusicBucketEditorSheet::sync);
    iconSection->addWidget(m_symbol);
    column->addLayout(iconSection);

    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: %1;").arg(namedColor(NamedColor::red).name()));
    m_problem->hide();
    column->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &MusicBucketEditorSheet::save);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    sync();
}

QString MusicBucketEditorSheet::customIconSymbol() const
{
    return m_symbol->text();
}

QToolButton* MusicBucketEditorSheet::iconButton(const QString& symbol) const
{
    return m_iconButtons.value(iconOptions().indexOf(symbol));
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
    m_colorWell->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 5px;")
                                   .arg(m_selectedColor.name(), namedColor(NamedColor::tertiaryLabel).name(QColor::HexArgb)));
    const QStringList& options = iconOptions();
    for (int i = 0; i < options.size(); ++i) {
        const bool chosen = options.at(i) == m_symbol->text();
        const QColor ground = chosen ? QColor(m_selectedColor.red(), m_selectedColor.green(), m_selectedColor.blue(), 51)
                                     : namedColor(NamedColor::secondaryLabel, 0.08);
        m_iconButtons.at(i)->setIcon(SymbolIcons::icon(drawableSymbol(options.at(i)), namedColor(NamedColor::primaryLabel), QSize(18, 18)));
        m_iconButtons.at(i)->setStyleSheet(
            QStringLiteral("QToolButton { background: %1; border-radius: 8px; }").arg(ground.name(QColor::HexArgb)));
        m_iconButtons.at(i)->setChecked(chosen);
        m_iconButtons.at(i)->setProperty("chosen", chosen);
    }
}

void MusicBucketEditorSheet::save()
{
    if (const std::optional<QString> hex = hexString(m_selectedColor)) {
        m_bucket.colorHex = *hex;
    }
    const QString symbol = trimmedText(m_symbol->text());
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
