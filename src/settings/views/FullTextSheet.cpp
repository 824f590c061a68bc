/*
 * Shows a text in full in a read-only, window-modal dialog that wraps long lines and scrolls only
 * vertically.
 */
#include "settings/views/FullTextSheet.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

FullTextSheet::FullTextSheet(const QString& title, const QString& text, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setWindowModality(Qt::WindowModal);
    // The sheet deletes itself once closed, so it has to be created with new, and a pointer to it
    // must not be used afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    // A word wider than the sheet breaks inside itself: the text reads top to bottom only.
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setPlainText(text);
    column->addWidget(m_text, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    // A click on a button with the accept role arrives as the box's accepted signal, so the button
    // needs no connection of its own.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

} // namespace kestovane
