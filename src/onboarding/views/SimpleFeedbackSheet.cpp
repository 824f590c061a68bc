/*
 * Collects a category and a message in a window-modal dialog and hands them to the feedback
 * sender. The submit button's text and enabled state are derived in updateSubmitButton from the
 * message and m_isSending, so each change to either must end in that call. submit raises the flag
 * and showOutcome lowers it, which allows one send at a time. The dialog stays open afterwards and
 * reports the result in its status line.
 */
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "platform/views/TypeScale.h"

#include "settings/FeedbackPayload.h"
#include "settings/FeedbackSender.h"
#include "platform/views/ShownAsWritten.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

} // namespace

SimpleFeedbackSheet::SimpleFeedbackSheet(FeedbackSender& sender, QWidget* parent)
    : QDialog(parent)
    , m_sender(sender)
{
    setWindowTitle(QStringLiteral("Submit Feedback"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kMinimumWidth, kMinimumHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Submit Feedback"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(TypeScale::fadedLabel(QStringLiteral("Bug report, idea, or audio issue. Keep it short if you want."), TextStyle{12}, this));
    header->addLayout(titles, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    // An auto-default button in a dialog takes over the Return key when it has focus; turning this
    // off leaves Submit as the default.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close, 0, Qt::AlignVCenter);
    column->addLayout(header);

    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_categories = new QButtonGroup(this);
    for (const FeedbackCategory& category : feedbackCategories()) {
        auto* button = new QPushButton(shownAsWritten(category.label), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        // The value travels with the button, so the click handler and setCategory can match
        // buttons to categories without relying on their order.
        button->setProperty("categoryValue", category.value);
        button->setChecked(category.value == m_category);
        button->setAccessibleName(QStringLiteral("Category: ") + category.label);
        m_categories->addButton(button);
        segments->addWidget(button);
    }
    // This signal comes from clicks, not from setChecked, which is why setCategory stores
    // m_category itself.
    connect(m_categories, &QButtonGroup::buttonClicked, this,
        [this](QAbstractButton* button) { m_category = button->property("categoryValue").toString(); });
    column->addLayout(segments);

    m_message = new QPlainTextEdit(this);
    QFont editorFont = m_message->font();
    editorFont.setPixelSize(13);
    m_message->setFont(editorFont);
    m_message->setMinimumHeight(180);
    // Also fires when the text is changed by setMessage or cleared after a send, so the button
    // follows those too.
    connect(m_message, &QPlainTextEdit::textChanged, this, &SimpleFeedbackSheet::updateSubmitButton);
    column->addWidget(m_message, 1);

    m_status = TypeScale::fadedLabel(QString(), TextStyle{11}, this);
    m_status->hide();
    column->addWidget(m_status);

    auto* footer = new QHBoxLayout;
    footer->addStretch(1);
    m_submitButton = new QPushButton(QStringLiteral("Submit Feedback"), this);
    m_submitButton->setDefault(true);
    connect(m_submitButton, &QPushButton::clicked, this, &SimpleFeedbackSheet::submit);
    footer->addWidget(m_submitButton);
    column->addLayout(footer);
    updateSubmitButton();
}

QString SimpleFeedbackSheet::message() const
{
    return m_message->toPlainText();
}

void SimpleFeedbackSheet::setMessage(const QString& message)
{
    m_message->setPlainText(message);
}

void SimpleFeedbackSheet::setCategory(const QString& value)
{
    m_category = value;
    // The group is exclusive: checking the matching button is what releases the previous one.
    for (QAbstractButton* button : m_categories->buttons()) {
        button->setChecked(button->property("categoryValue").toString() == value);
    }
}

QString SimpleFeedbackSheet::statusMessage() const
{
    // isHidden reflects the explicit hide and show calls, so the result is right even while the
    // dialog itself is not on screen.
    return m_status->isHidden() ? QString() : m_status->text();
}

void SimpleFeedbackSheet::submit()
{
    const auto payload = FeedbackPayload::make(message(), m_category);
    // Guards calls that don't come through the enabled button; nothing has been changed yet at
    // this point.
    if (!payload || m_isSending) {
        return;
    }
    // The sending state is set before the send, so a callback that runs at once still finds it set
    // and its reset is not overwritten.
    m_isSending = true;
    m_status->hide();
    updateSubmitButton();
    // Becomes null if the sheet is destroyed while the send is under way; the outcome is then
    // dropped.
    QPointer<SimpleFeedbackSheet> self = this;
    m_sender.send(*payload, [self](bool delivered) {
        if (self) {
            self->showOutcome(delivered);
        }
    });
}

void SimpleFeedbackSheet::showOutcome(bool delivered)
{
    if (delivered) {
        // Only a delivered message is cleared; after a failure the text stays for another try.
        // Clearing runs updateSubmitButton while m_isSending is still true, so the call at the end
        // sets the final state.
        m_message->clear();
        m_status->setText(QStringLiteral("Sent. Thanks."));
    } else {
        m_status->setText(QStringLiteral("Could not send right now. Please try again."));
    }
    m_status->show();
    m_isSending = false;
    updateSubmitButton();
}

void SimpleFeedbackSheet::updateSubmitButton()
{
    m_submitButton->setText(m_isSending ? QStringLiteral("Sending...") : QStringLiteral("Submit Feedback"));
    // Blank text counts as empty: two spaces and a line break trim to nothing and leave the button
    // disabled.
    m_submitButton->setEnabled(!m_isSending && !message().trimmed().isEmpty());
}

} // namespace kestovane
