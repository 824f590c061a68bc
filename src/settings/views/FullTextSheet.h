#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace kestovane {

// The whole of a text a card shows cut short (a changelog line, version or date from the web
// service): a window-modal sheet with the text, read-only and as plain text, and "Done". The text
// view lays it out as it scrolls, so a text of a megabyte opens without holding the window.
// Main thread only.
class FullTextSheet final : public QDialog {
    Q_OBJECT
public:
    FullTextSheet(const QString& title, const QString& text, QWidget* parent);

    QPlainTextEdit* textView() const { return m_text; }

private:
    QPlainTextEdit* m_text = nullptr;
};

} // namespace kestovane
