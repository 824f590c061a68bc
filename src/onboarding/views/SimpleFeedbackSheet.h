#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kestovane {

class FeedbackSender;

// The small form that sends a bug report, an idea or an audio problem to the product's web
// service: a category, the message, an outcome line and "Submit Feedback". It stores nothing, and
// closing it does not cancel a request in flight (an answer after it closed touches nothing).
class SimpleFeedbackSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 520;
    static constexpr int kMinimumHeight = 430;

    SimpleFeedbackSheet(FeedbackSender& sender, QWidget* parent = nullptr);

    void submit();

    QString message() const;
    void setMessage(const QString& message);
    QString category() const { return m_category; }
    void setCategory(const QString& value);
    bool isSending() const { return m_isSending; }
    // Empty while there is no outcome line.
    QString statusMessage() const;
    QPushButton* submitButton() const { return m_submitButton; }

private:
    void showOutcome(bool delivered);
    void updateSubmitButton();

    FeedbackSender& m_sender;
    QString m_category = QStringLiteral("General");
    bool m_isSending = false;
    QButtonGroup* m_categories = nullptr;
    QPlainTextEdit* m_message = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_submitButton = nullptr;
};

} // namespace kestovane
