/*
 * Draws a colour as a button's own background and offers a dialog to replace it. The dialog's
 * choice is only signalled: m_color and the swatch stay as they are until the owner calls
 * setColor.
 */
#include "platform/views/ColorWellButton.h"

#include "platform/views/NamedColor.h"

#include <QColorDialog>

namespace kestovane {

ColorWellButton::ColorWellButton(const QString& accessibleName, QWidget* parent)
    : QPushButton(parent)
{
    setFixedSize(44, 24);
    setAccessibleName(accessibleName);
    connect(this, &QPushButton::clicked, this, &ColorWellButton::openDialog);
}

void ColorWellButton::setColor(const QColor& color)
{
    m_color = color;
    // name() gives #RRGGBB without alpha, so the swatch is opaque.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 5px; }")
                      .arg(color.name(), namedColor(NamedColor::tertiaryLabel).name(QColor::HexArgb)));
}

void ColorWellButton::openDialog()
{
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto* dialog = new QColorDialog(m_color, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(accessibleName());
    dialog->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(dialog, &QColorDialog::colorSelected, this, &ColorWellButton::colorChosen);
    dialog->open();
}

} // namespace kestovane
