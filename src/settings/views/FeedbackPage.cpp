/*
 * Lays out a feedback form on a card and keeps it in step with ProductWebRequests in both
 * directions. What the operator enters goes to the requests object at once through its setters,
 * and feedbackChanged brings the state back through render. render changes an input only where it
 * differs from that state, and its own changes are not reported back as input, so the two
 * directions do not chase each other. The widgets must exist before the first render, so the card
 * is built ahead of the connection.
 */
#include "settings/views/FeedbackPage.h"

#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/FeedbackPayload.h"
#include "settings/ProductWebRequests.h"
#include "settings/views/SettingsRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kEditorMinimumHeight = 150;
constexpr int kPickerWidth = 190;

QVBoxLayout* column(QWidget* widget, int spacing, int margin)
{
    // Constructing the layout with the widget also installs it there, so callers only add their
    // contents.
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

FeedbackPage::FeedbackPage(ProductWebRequests& requests, QWidget* parent)
    : QWidget(parent)
    , m_requests(requests)
{
    QVBoxLayout* page = column(this, 18, 24);
    page->addWidget(SettingsRows::cardHeader(QStringLiteral("paperplane"), QStringLiteral("Feedback")));
    page->addWidget(makeCard());
    page->addWidget(TypeScale::secondaryLabel(QStringLiteral("Sent to Kestovane support."), TypeScale::caption, nullptr));
    page->addStretch(1);
    connect(&m_requests, &ProductWebRequests::feedbackChanged, this, &FeedbackPage::render);
    render();
}

QWidget* FeedbackPage::makeCard()
{
    RoundedPanel* card = SettingsRows::cardSurface();
    QVBoxLayout* layout = column(card, 12, 14);
    layout->addWidget(makeForm());
    // This divider is kept in a member because it comes and goes with the status line; the one
    // above the buttons is permanent and needs no pointer.
    m_statusDivider = makeDivider(nullptr);
    layout->addWidget(m_statusDivider);
    m_status = TypeScale::secondaryLabel(QString(), TypeScale::caption, nullptr);
    // The outcome text can be selected with the mouse, for instance to copy an error.
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_status);
    layout->addWidget(makeDivider(nullptr));
    layout->addWidget(makeButtonRow());
    return card;
}

QWidget* FeedbackPage::makeForm()
{
    auto* form = new QWidget;
    QVBoxLayout* layout = column(form, 14, 0);
    layout->addWidget(TypeScale::secondaryLabel(QStringLiteral("Bugs, ideas, rough edges."), TypeScale::body, nullptr));

    m_editor = new QPlainTextEdit;
    m_editor->setAccessibleName(QStringLiteral("Feedback message"));
    m_editor->setFont(TypeScale::font(TypeScale::body));
    m_editor->setMinimumHeight(kEditorMinimumHeight);
    m_editor->document()->setDocumentMargin(8);
    // Tab moves on to the next field instead of inserting a tab character, so the form can be
    // filled in from the keyboard.
    m_editor->setTabChangesFocus(true);
    // textChanged also fires when code sets the text, which is why render blocks the editor's
    // signals around its own change.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { m_requests.setFeedbackMessage(m_editor->toPlainText()); });
    layout->addWidget(m_editor);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    m_category = new QComboBox;
    m_category->setAccessibleName(QStringLiteral("Category"));
    m_category->setToolTip(QStringLiteral("Category"));
    for (const FeedbackCategory& category : feedbackCategories()) {
        // The label is what the operator sees; the value travels as item data, and both the
        // handler below and the lookup in render work with it.
        m_category->addItem(category.label, category.value);
    }
    m_category->setFixedWidth(kPickerWidth);
    // activated is sent only when the user picks an entry, so setCurrentIndex in render does not
    // come back as a new choice.
    connect(m_category, &QComboBox::activated, this,
        [this](int index) { m_requests.setFeedbackCategory(m_category->itemData(index).toString()); });
    rowLayout->addWidget(TypeScale::label(QStringLiteral("Category"), TypeScale::body, nullptr));
    rowLayout->addWidget(m_category);
    m_email = new QLineEdit;
    m_email->setPlaceholderText(QStringLiteral("Email (optional)"));
    m_email->setAccessibleName(QStringLiteral("Email (optional)"));
    // textEdited, unlike textChanged, stays silent when setText is called, so render needs no
    // blocker for this field.
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString& text) { m_requests.setFeedbackEmail(text); });
    rowLayout->addWidget(m_email, 1);
    layout->addWidget(row);
    return form;
}

QWidget* FeedbackPage::makeButtonRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    // The button has no text or final enabled state until render runs; both depend on the request
    // state.
    m_submit = new QPushButton;
    m_submit->setDefault(true);
    m_submit->setAutoDefault(false);
    // The click goes straight to the requests object with no check here; the enabled state set in
    // render is what holds it back.
    connect(m_submit, &QPushButton::clicked, &m_requests, &ProductWebRequests::submitFeedback);
    layout->addWidget(m_submit);
    return row;
}

void FeedbackPage::render()
{
    // While the operator types, the two texts already match and the editor is left alone. Setting
    // the text again would move the cursor to the start and drop the undo history.
    if (m_editor->toPlainText() != m_requests.feedbackMessage()) {
        // Without the blocker, setPlainText would send the text back through setFeedbackMessage in
        // the middle of this render.
        const QSignalBlocker blocker(m_editor);
        m_editor->setPlainText(m_requests.feedbackMessage());
    }
    const int category = m_category->findData(m_requests.feedbackCategory());
    // findData gives -1 for a value that is not in the list, and the picker then keeps its current
    // entry.
    if (category >= 0 && category != m_category->currentIndex()) {
        m_category->setCurrentIndex(category);
    }
    if (m_email->text() != m_requests.feedbackEmail()) {
        m_email->setText(m_requests.feedbackEmail());
    }
    // With no status, the line and its divider are both hidden and the old text is cleared, so the
    // card closes up without a gap between two dividers.
    const std::optional<QString>& status = m_requests.feedbackStatusMessage();
    m_statusDivider->setVisible(status.has_value());
    m_status->setVisible(status.has_value());
    m_status->setText(status.value_or(QString()));
    m_submit->setText(m_requests.isSubmittingFeedback() ? QStringLiteral("Sending...") : QStringLiteral("Submit Feedback"));
    // The label follows the sending state alone, while enabling is decided separately by
    // canSubmitFeedback, so the button can be disabled and still read "Submit Feedback".
    m_submit->setEnabled(m_requests.canSubmitFeedback());
}

} // namespace kestovane
