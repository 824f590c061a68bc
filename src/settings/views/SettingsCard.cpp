/*
 * Supplies the building blocks from which the settings pages put their cards together. make()
 * creates the panel with its column, column() hands that column back, and the other builders
 * create the rows and controls to put into it. New widgets have no parent; they get one from the
 * layout they are added to. tintEnabled() and showChecked() change widgets that exist already.
 */
#include "settings/views/SettingsCard.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/views/SettingsRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QString>
#include <QVBoxLayout>

namespace kestovane::SettingsCard {

RoundedPanel* make(const QString& symbol, const QString& title)
{
    RoundedPanel* card = SettingsRows::cardSurface(12);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    // An empty title leaves out the whole header, so the symbol is not shown either.
    if (!title.isEmpty()) {
        layout->addWidget(SettingsRows::cardHeader(symbol, title));
    }
    return card;
}

QVBoxLayout* column(RoundedPanel* card)
{
    // The cast is unchecked: the panel has to come from make(), or carry another QVBoxLayout as
    // its layout.
    return static_cast<QVBoxLayout*>(card->layout());
}

QWidget* row(int spacing, QHBoxLayout*& layout)
{
    auto* widget = new QWidget;
    // The widget owns the layout; the caller gets it through the reference to add the row's parts,
    // and whatever the pointer held before is overwritten.
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

QWidget* rowLabel(const QString& symbol, const QString& title, int width)
{
    QHBoxLayout* layout = nullptr;
    QWidget* label = row(5, layout);
    layout->addWidget(SettingsRows::symbolLabel(symbol, 13, NamedColor::primaryLabel));
    layout->addWidget(TypeScale::label(title, TypeScale::headline, namedColor(NamedColor::primaryLabel), nullptr));
    layout->addStretch(1);
    label->setFixedWidth(width);
    return label;
}

QWidget* captionedBlock(QWidget* content, const QString& caption, int indent)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(content);
    QLabel* text = TypeScale::label(caption, TypeScale::caption, namedColor(NamedColor::secondaryLabel), nullptr);
    // The indent is a margin inside the label, so the caption's text moves while the label still
    // spans the block.
    text->setContentsMargins(indent, 0, 0, 0);
    column->addWidget(text);
    return block;
}

void tintEnabled(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    // Starting from the widget's present palette lets calls for different roles add up, as
    // smallButton() needs for fill and text. The Disabled group is not written.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
    widget->setPalette(palette);
}

QPushButton* smallButton(const QString& title, bool prominent)
{
    auto* button = new QPushButton(title);
    button->setFont(TypeScale::font(TypeScale::caption));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (prominent) {
        tintEnabled(button, QPalette::Button, namedColor(NamedColor::accent));
        tintEnabled(button, QPalette::ButtonText, namedColor(NamedColor::white));
    }
    return button;
}

QCheckBox* stateCheckBox(const QString& accessibleName)
{
    auto* box = new QCheckBox;
    // The visible title changes with the state, so the accessible name is what tells which setting
    // this is.
    box->setAccessibleName(accessibleName);
    return box;
}

void showChecked(QCheckBox* box, bool checked, const QString& title)
{
    if (box->isChecked() != checked) {
        // Keeps toggled from being emitted, so showing a stored state does not run the handler
        // that would store it again.
        const QSignalBlocker blocker(box);
        box->setChecked(checked);
    }
    if (box->text() != title) {
        box->setText(title);
    }
}

} // namespace kestovane::SettingsCard
