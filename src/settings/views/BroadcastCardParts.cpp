#include "settings/views/BroadcastCardParts.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/SettingsRows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane::BroadcastCardParts {

QVBoxLayout* cardColumn(RoundedPanel& card)
{
    card.setOutline(namedColor(NamedColor::white, 0.08));
    auto* column = new QVBoxLayout(&card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    return column;
}

QWidget* headerRow(QHBoxLayout*& row)
{
    auto* header = new QWidget;
    row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    return header;
}

QWidget* fieldGrid(QGridLayout*& grid)
{
    auto* widget = new QWidget;
    grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    grid->setColumnStretch(0, 1);
    return widget;
}

void bindText(QLineEdit* field, BroadcastProfileStore& profiles, const QUuid& id, QString BroadcastServerConfig::*member)
{
    QObject::connect(field, &QLineEdit::textEdited, field,
        [&profiles, &id, member](const QString& text) { profiles.setField(id, member, text); });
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
