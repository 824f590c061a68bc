/*
 * Shows the release notes of the version selected in the shared web requests object. A pick in the
 * version box only sets the selection there; changelogChanged then leads to render, which rebuilds
 * the picker and the details from scratch. Change lines are added in batches by makeMoreRows, with
 * one spacer widget standing for the rest, and painting that spacer asks for the next batch.
 * m_madeRows counts the lines already made and is the index of the next one.
 */
#include "settings/views/ChangelogCard.h"

#include "platform/foundation/BoundedText.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/WrappingTextLabel.h"
#include "settings/ProductWebRequests.h"
#include "settings/views/FullTextSheet.h"
#include "settings/views/SettingsRows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

namespace kestovane {

namespace {

// Stands for the change lines not made yet, at about their height. The first time any of it is
// painted (it has come into the page's view), it asks, once, for the next lines.
class UnmadeChangeRows final : public QWidget {
public:
    // The height is an estimate that gives the scroll area a plausible length: 15 lines left at 20
    // pixels each make a spacer 300 pixels high.
    UnmadeChangeRows(qsizetype rows, std::function<void()> makeMore)
        : m_makeMore(std::move(makeMore))
    {
        setFixedHeight(int(rows) * ChangelogCard::kEstimatedRowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_makeMore) {
            // The call is queued because it adds rows and retires this widget, which must not
            // happen in the middle of its own paint. The exchange empties the callback, so further
            // paints ask for nothing. If a render deletes the widget first, Qt drops the pending
            // call with it.
            QMetaObject::invokeMethod(this, std::exchange(m_makeMore, {}), Qt::QueuedConnection);
        }
    }

private:
    std::function<void()> m_makeMore;
};

} // namespace

ChangelogCard::ChangelogCard(ProductWebRequests& requests, QWidget* parent)
    : QWidget(parent)
    , m_requests(requests)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    pickerRow->addWidget(TypeScale::label(QStringLiteral("Version"), TypeScale::body, nullptr));
    m_picker = new QComboBox;
    m_picker->setAccessibleName(QStringLiteral("Version"));
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // A long option (version and date of up to kLongestShownLabel each) is cut by the box, not the
    // page widened; the list that opens shows it whole.
    m_picker->setMaximumWidth(kWidestPicker);
    connect(m_picker, &QComboBox::activated, this,
        [this](int index) { m_requests.setSelectedChangelogVersion(m_picker->itemData(index).toString()); });
    pickerRow->addWidget(m_picker);
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);
    column->addWidget(makeDivider(nullptr));

    m_details = new QWidget;
    m_detailsLayout = new QVBoxLayout(m_details);
    m_detailsLayout->setContentsMargins(0, 0, 0, 0);
    m_detailsLayout->setSpacing(12);
    column->addWidget(m_details);
    column->addStretch(1);

    connect(&m_requests, &ProductWebRequests::changelogChanged, this, &ChangelogCard::render);
    render();
}

// Everything is rebuilt on each change, so an earlier batch position is lost and the list starts
// again at its first lines. An open full-text sheet is a child of the card, not of the details,
// and survives this.
void ChangelogCard::render()
{
    const QList<ChangelogEntry>& entries = m_requests.changelogEntries();
    const QString& selected = m_requests.selectedChangelogVersion();
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        for (const ChangelogEntry& entry : entries) {
            // The label is cut for display, but the item's data holds the full version, which is
            // what the selection is compared with.
            m_picker->addItem(SettingsRows::changelogVersionText(
                                  boundedText(entry.version, kLongestShownLabel), boundedText(entry.date, kLongestShownLabel)),
                entry.version);
        }
        m_picker->setCurrentIndex(m_picker->findData(selected));
    }

    // takeAt hands over the layout item without deleting its widget, so both are deleted here. The
    // pointers to the old rows are cleared right after, as they would otherwise dangle.
    while (QLayoutItem* item = m_detailsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_date = nullptr;
    m_unmadeRows = nullptr;
    m_shownChanges.clear();
    m_madeRows = 0;
    // With a repeated version the first entry wins, as it does for findData in the picker. With no
    // match the details stay empty.
    const auto shown = std::find_if(entries.begin(), entries.end(), [&](const ChangelogEntry& entry) { return entry.version == selected; });
    if (shown == entries.end()) {
        return;
    }
    m_date = new WrappingTextLabel;
    m_date->setFont(TypeScale::font(TypeScale::caption));
    m_date->setTextColor(namedColor(NamedColor::secondaryLabel));
    m_date->setText(boundedText(shown->date, kLongestShownLabel));
    m_detailsLayout->addWidget(m_date);
    if (exceedsBound(shown->version, kLongestShownLabel) || exceedsBound(shown->date, kLongestShownLabel)) {
        // The text is copied into the handler because the entry may be replaced before the link is
        // clicked.
        const QString whole = shown->version + u'\n' + shown->date;
        m_detailsLayout->addWidget(
            SettingsRows::linkButton(QStringLiteral("Show All"), [this, whole] { showWholeText(QStringLiteral("Version"), whole); }),
            0, Qt::AlignLeft);
    }
    m_shownChanges = shown->changes;
    m_madeRows = 0;
    makeMoreRows();
}

void ChangelogCard::makeMoreRows()
{
    // The old spacer leaves the layout first so that new rows follow the earlier ones directly. It
    // is deleted later, not at once, because this call may be running from an event delivered to
    // that very widget.
    if (m_unmadeRows) {
        m_detailsLayout->removeWidget(m_unmadeRows);
        m_unmadeRows->deleteLater();
        m_unmadeRows = nullptr;
    }
    const qsizetype end = std::min(m_madeRows + kRowsAtOnce, m_shownChanges.size());
    for (; m_madeRows < end; ++m_madeRows) {
        const QString& change = m_shownChanges.at(m_madeRows);
        if (!exceedsBound(change, kLongestShownChange)) {
            m_detailsLayout->addWidget(SettingsRows::bulletRow(change));
            continue;
        }
        m_detailsLayout->addWidget(SettingsRows::bulletRow(boundedText(change, kLongestShownChange),
            [this, change] { showWholeText(QStringLiteral("Change"), change); }));
    }
    if (m_madeRows < m_shownChanges.size()) {
        m_unmadeRows = new UnmadeChangeRows(m_shownChanges.size() - m_madeRows, [this] { makeMoreRows(); });
        m_detailsLayout->addWidget(m_unmadeRows);
    }
}

// An open sheet is closed before the new one takes its place in m_sheet, so only the latest is
// tracked.
void ChangelogCard::showWholeText(const QString& title, const QString& text)
{
    if (m_sheet) {
        m_sheet->close();
    }
    m_sheet = new FullTextSheet(title, text, this);
    m_sheet->open();
}

// Reads the text back from the widgets in layout order, not from m_shownChanges, so lines without
// a row yet are left out. It finds WrappingTextLabel children, so a bullet row must keep its text
// in one.
QStringList ChangelogCard::shownChanges() const
{
    QStringList changes;
    for (int i = 0; i < m_detailsLayout->count(); ++i) {
        QWidget* row = m_detailsLayout->itemAt(i)->widget();
        if (row == m_date || row == m_unmadeRows) {
            continue;
        }
        for (const WrappingTextLabel* line : row->findChildren<WrappingTextLabel*>()) {
            changes.append(line->text());
        }
    }
    return changes;
}

} // namespace kestovane
