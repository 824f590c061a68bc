#pragma once

#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kestovane {

class ProductWebRequests;

// The Feedback page: a message, a category and an optional e-mail address, sent to the product's
// web service from the settings window. The page shows the window's feedback state and forwards
// what the operator types; the request and its outcome are ProductWebRequests'. The editor, the
// picker and the e-mail field stay editable while a message is on its way. Main thread only.
class FeedbackPage final : public QWidget {
    Q_OBJECT
public:
    explicit FeedbackPage(ProductWebRequests& requests, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return m_editor; }
    QComboBox* categoryPicker() const { return m_category; }
    QLineEdit* emailField() const { return m_email; }
    QPushButton* submitButton() const { return m_submit; }
    // The outcome line; hidden while there is none.
    QLabel* statusLine() const { return m_status; }

private:
    QWidget* makeCard();
    QWidget* makeForm();
    QWidget* makeButtonRow();
    void render();

    ProductWebRequests& m_requests;
    QPlainTextEdit* m_editor = nullptr;
    QComboBox* m_category = nullptr;
    QLineEdit* m_email = nullptr;
    QFrame* m_statusDivider = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_submit = nullptr;
};

} // namespace kestovane
