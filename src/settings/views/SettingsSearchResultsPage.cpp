/*
 * Shows the matches for the model's search text as clickable rows on a card, or two lines of
 * advice when nothing matches. The constructor builds the fixed frame and then calls render, which
 * empties and refills the inner column from the model. A click hands the chosen item back to the
 * model, and nothing here switches pages itself. The text last drawn is remembered, so rendering
 * again with the same text leaves the rows alone.
 */
#include "settings/views/SettingsSearchResultsPage.h"

#include "platform/views/Divider.h"
#include "platform/views/RoundedPanel.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/SettingsClickableRow.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

// Text between backticks as inline code; everything else escaped, spaces kept as typed.
QString withCodeSpans(const QString& text)
{
    // Splitting at the backticks puts the text outside them at even indexes and the text inside at
    // odd ones. With mic in backticks, "Try mic now" gives "Try ", "mic" and " now", and index 1
    // becomes code. Escaping comes after the split and before the tags are added, so a typed "<"
    // shows as a character.
    const QStringList pieces = text.split(QLatin1Char('`'));
    QString html;
    for (int index = 0; index < pieces.size(); ++index) {
        const QString escaped = pieces[index].toHtmlEscaped();
        html += index % 2 == 1 ? QStringLiteral("<code style=\"white-space:pre\">") + escaped + QStringLiteral("</code>")
                               : QStringLiteral("<span style=\"white-space:pre\">") + escaped + QStringLiteral("</span>");
    }
    return html;
}

QLabel* codeSpanLabel(const QString& text, const QFont& font, NamedColor color)
{
    QLabel* label = textLabel({}, font, color);
    // Set explicitly, so the label reads the spans as markup instead of showing the tags.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setText(withCodeSpans(text));
    label->setWordWrap(true);
    return label;
}

} // namespace

SettingsSearchResultsPage::SettingsSearchResultsPage(SettingsWindowModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(cardHeader(QStringLiteral("magnifyingglass"), QStringLiteral("Search Results")));
    RoundedPanel* card = cardSurface();
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    cardColumn->setSpacing(12);
    // The rows get a layout of their own, so clearCard can empty it without touching the card's
    // padding.
    m_cardContent = new QVBoxLayout;
    m_cardContent->setSpacing(10);
    cardColumn->addLayout(m_cardContent);
    column->addWidget(card);
    column->addStretch(1);
    render();
}

void SettingsSearchResultsPage::clearCard()
{
    // takeAt gives up the layout item, but the widget stays a child of the card, so each is
    // disposed of separately. deleteLater waits for the event loop, which keeps a row alive while
    // its own click is still being delivered; hide takes it out of sight at once.
    while (QLayoutItem* item = m_cardContent->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->deleteLater();
            widget->hide();
        }
        delete item;
    }
    m_rowCount = 0;
    m_dividerCount = 0;
    m_noMatchText.clear();
}

void SettingsSearchResultsPage::render()
{
    // Unchanged text is skipped only once the card holds rows or the no-match line. The first call
    // therefore still draws, although m_shownText and the search text may both be empty.
    if (m_shownText == m_model.searchText() && (m_rowCount > 0 || !m_noMatchText.isEmpty())) {
        return;
    }
    m_shownText = m_model.searchText();
    clearCard();
    const QList<SettingsSearchItem> matches = m_model.filteredSearchItems();
    if (matches.isEmpty()) {
        const QString line = QStringLiteral("No settings matched `") + m_shownText + QStringLiteral("`.");
        QLabel* first = codeSpanLabel(line, fontOf(13, QFont::DemiBold), NamedColor::primaryLabel);
        m_noMatchText = first->text();
        m_cardContent->addWidget(first);
        m_cardContent->addWidget(codeSpanLabel(QStringLiteral("Try `mic`, `broadcast`, `library`, or `accessibility`."),
            fontOf(11), NamedColor::secondaryLabel));
        return;
    }
    // Dividers go before every row but the first: three matches give three rows and two dividers.
    for (int index = 0; index < matches.size(); ++index) {
        if (index > 0) {
            m_cardContent->addWidget(makeDivider(nullptr));
            ++m_dividerCount;
        }
        m_cardContent->addWidget(makeResultRow(index));
        ++m_rowCount;
    }
}

QWidget* SettingsSearchResultsPage::makeResultRow(int index)
{
    // Fetches the matches again, so index must come from a list made for the same search text, as
    // in render's loop.
    const SettingsSearchItem item = m_model.filteredSearchItems().at(index);
    auto* row = new SettingsClickableRow;
    row->setAccessibleName(item.title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    layout->addWidget(symbolLabel(item.icon, 13, NamedColor::accent, 16), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(item.title, fontOf(13, QFont::DemiBold), NamedColor::primaryLabel));
    QLabel* summary = textLabel(item.summary, fontOf(11), NamedColor::secondaryLabel);
    summary->setWordWrap(true);
    texts->addWidget(summary);
    QLabel* page = textLabel(settingsSectionTitle(item.section).toUpper(), fontOf(10, QFont::DemiBold), NamedColor::secondaryLabel);
    texts->addWidget(page);
    layout->addLayout(texts, 1);
    layout->addWidget(symbolLabel(QStringLiteral("arrow.right"), 11, NamedColor::secondaryLabel), 0, Qt::AlignTop);
    // The item is captured by value, so the click does not depend on the list it was taken from.
    connect(row, &QAbstractButton::clicked, &m_model, [this, item] { m_model.openSearchResult(item); });
    return row;
}

} // namespace kestovane
