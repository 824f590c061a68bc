/*
 * Supplies the layout, labelled fields and text binding that the broadcast cards are put together
 * from. Typing goes out to the profile store through bindText(), and stored values come back
 * through showText(), which makes no signal, so the two directions do not feed each other.
 */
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

QWidget* fieldGrid(QGridLayout*& grid)
{
    auto* widget = new QWidget;
    grid = new QGridLayout(widget);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    // The first column takes the spare width; the others stay near the size their cells ask for.
    grid->setColumnStretch(0, 1);
    return widget;
}

// Listens to textEdited, which Qt emits for the user's typing but not for setText(). The store and
// `id` are captured by reference and must outlive the field. That is also what lets one connection
// serve many profiles: once the caller's id changes from A to B, the next keystroke is written to
// B.
void bindText(QLineEdit* field, BroadcastProfileStore& profiles, const QUuid& id, QString BroadcastServerConfig::*member)
{
    QObject::connect(field, &QLineEdit::textEdited, field,
        [&profiles, &id, member](const QString& text) { profiles.setField(id, member, text); });
}

QWidget* labeledTextField(const QString& label, const QString& placeholder, QLineEdit*& field)
{
    auto* cell = new QWidget;
    cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    // setText() moves the cursor to the end and drops the selection and undo history, so a refresh
    // caused by the user's own keystroke must not reach it.
    if (field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

} // namespace kestovane::BroadcastCardParts
