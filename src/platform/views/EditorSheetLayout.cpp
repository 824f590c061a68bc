/*
 * Assembles a dialog from top to bottom out of shared pieces. column comes first, since the other
 * functions append to the layout it returns, and the order of their calls is the order on screen.
 * The sheet is the parent of the widgets made here and deletes them with itself.
 */
#include "platform/views/EditorSheetLayout.h"

#include "platform/views/NamedColor.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

QVBoxLayout* EditorSheetLayout::column(QDialog& sheet, int width)
{
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setFixedWidth(width);
    // Constructing the layout with the sheet installs it there; a widget holds one layout, so call
    // this once per sheet.
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    return column;
}

QLabel* EditorSheetLayout::title(QVBoxLayout& column, QWidget& sheet, int pixelSize)
{
    auto* title = new QLabel(&sheet);
    QFont font = title->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    column.addWidget(title);
    return title;
}

void EditorSheetLayout::addLabelledRow(QVBoxLayout& column, QWidget& sheet, const QString& label, QWidget* control)
{
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, &sheet));
    // The stretch takes the spare width and pushes the control to the right edge.
    row->addStretch(1);
    row->addWidget(control);
    column.addLayout(row);
}

QLabel* EditorSheetLayout::problemNote(QVBoxLayout& column, QWidget& sheet, const QString& text)
{
    auto* note = new QLabel(text, &sheet);
    note->setWordWrap(true);
    QPalette warning = note->palette();
    warning.setColor(QPalette::WindowText, namedColor(NamedColor::red));
    note->setPalette(warning);
    // A hidden note takes no room in the column. An explicit hide also outlasts showing the sheet,
    // so the caller must show the note itself.
    note->hide();
    column.addWidget(note);
    return note;
}

EditorSheetLayout::Buttons EditorSheetLayout::cancelAndSave(QVBoxLayout& column, QDialog& sheet)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    Buttons buttons;
    buttons.cancel = new QPushButton(QStringLiteral("Cancel"), &sheet);
    QObject::connect(buttons.cancel, &QPushButton::clicked, &sheet, &QDialog::reject);
    row->addWidget(buttons.cancel);
    buttons.save = new QPushButton(QStringLiteral("Save"), &sheet);
    // Enter in the sheet presses the default button.
    buttons.save->setDefault(true);
    row->addWidget(buttons.save);
    column.addLayout(row);
    return buttons;
}

} // namespace kestovane
