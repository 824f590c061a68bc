#include "settings/views/BroadcastCardParts.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane::BroadcastCardParts {

RoundedPanel* card(QVBoxLayout*& column)
{
    RoundedPanel* panel = SettingsRows::cardSurface(12);
    column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    return panel;
}

QWidget* headerLabel(const QString& symbol, const QString& title, int width)
{
    auto* label = new QWidget;
    label->setFixedWidth(width);
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(SettingsRows::symbolLabel(symbol, 13, NamedColor::primaryLabel));
    layout->addWidget(TypeScale::label(title, TypeScale::headline, namedColor(NamedColor::primaryLabel), nullptr));
    layout->addStretch(1);
    return label;
}

QWidget* labeledTextField(const QString& label, const QString& placeholder, QLineEdit*& field)
{
    auto* cell = new QWidget;
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(TypeScale::label(label, TypeScale::caption, namedColor(NamedColor::secondaryLabel), nullptr));
    field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    column->addWidget(field);
    return cell;
}

void showText(QLineEdit* field, const QString& text)
{
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace kestovane::BroadcastCardParts
