/*
 * Gives sheets their common colours and frame. beginSheet() prepares the dialog, applies the
 * palette and returns a column without margins that starts with the header and a divider; the
 * caller adds the rest below.
 */
#include "platform/views/SheetChrome.h"

#include "platform/views/NamedColor.h"

#include <QDialog>
#include <QFrame>
#include <QPalette>
#include <QVBoxLayout>
#include <QWidget>

namespace kestovane {

void applySheetPalette(QWidget& sheet)
{
    QPalette colours = sheet.palette();
    // Without a colour group, setColor() sets the role for active, inactive and disabled alike.
    colours.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    colours.setColor(QPalette::Base, namedColor(NamedColor::controlBackground));
    colours.setColor(QPalette::PlaceholderText, namedColor(NamedColor::tertiaryLabel));
    colours.setColor(QPalette::Button, namedColor(NamedColor::controlBackground));
    // Texts only for enabled controls: a disabled control keeps the faint text of the dark look,
    // so it reads as disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            colours.setColor(group, role, namedColor(NamedColor::primaryLabel));
        }
    }
    sheet.setPalette(colours);
    sheet.setAutoFillBackground(true);
}

QFrame* makeSheetDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // The frame has no shape to draw; the line seen is its one-pixel-high background, filled with
    // the Window colour.
    line->setAutoFillBackground(true);
    QPalette colours = line->palette();
    colours.setColor(QPalette::Window, namedColor(NamedColor::white, 0.1));
    line->setPalette(colours);
    return line;
}

QVBoxLayout* beginSheet(QDialog& sheet, const QString& title, QSize smallest, QSize first, QWidget* header)
{
    sheet.setWindowTitle(title);
    // Modality takes effect only when set before the window is shown, so the sheet must still be
    // hidden here.
    sheet.setWindowModality(Qt::WindowModal);
    sheet.setMinimumSize(smallest);
    // The minimum wins over a smaller `first`: 400x300 with a minimum of 500x320 opens at 500x320.
    sheet.resize(first);
    applySheetPalette(sheet);
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The layout makes the header a child of the sheet, which then owns it.
    column->addWidget(header);
    column->addWidget(makeSheetDivider(&sheet));
    return column;
}

} // namespace kestovane
