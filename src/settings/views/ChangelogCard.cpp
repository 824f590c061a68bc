#include "settings/views/ChangelogCard.h"

#include "platform/views/Divider.h"
#include "platform/views/TypeScale.h"
#include "settings/ProductWebRequests.h"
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
    UnmadeChangeRows(qsizetype rows, std::function<void()> makeMore)
        : m_makeMore(std::move(makeMore))
    {
        setFixedHeight(int(rows) * ChangelogCard::kEstimatedRowHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_makeMore) {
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

    connect(&m_requests, &ProductWebRequests::changelogChanged, this, &ChangelogCard::render);
    render();
}

void ChangelogCard::render()
{
    const QList<ChangelogEntry>& entries = m_requests.changelogEntries();
    const QString& selected = m_requests.selectedChangelogVersion();
    {
        const QSignalBlocker blocker(m_picker);
        m_picker->clear();
        for (const ChangelogEntry& entry : entries) {
            m_picker->addItem(SettingsRows::changelogVersionText(entry.version, entry.date), entry.version);
        }
        m_picker->setCurrentIndex(m_picker->findData(selected));
    }

    while (QLayoutItem* item = m_detailsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_date = nullptr;
    m_unmadeRows = nullptr;
    m_shownChanges.clear();
    m_madeRows = 0;
    const auto shown = std::find_if(entries.begin(), entries.end(), [&](const ChangelogEntry& entry) { return entry.version == selected; });
    if (shown == entries.end()) {
        return;
    }
    m_date = TypeScale::secondaryLabel(shown->date, TypeScale::caption, nullptr);
    m_detailsLayout->addWidget(m_date);
    m_shownChanges = shown->changes;
    m_madeRows = 0;
    makeMoreRows();
}

void ChangelogCard::makeMoreRows()
{
    if (m_unmadeRows) {
        m_detailsLayout->removeWidget(m_unmadeRows);
        m_unmadeRows->deleteLater();
        m_unmadeRows = nullptr;
    }
    const qsizetype end = std::min(m_madeRows + kRowsAtOnce, m_shownChanges.size());
    for (; m_madeRows < end; ++m_madeRows) {
        m_detailsLayout->addWidget(SettingsRows::bulletRow(m_shownChanges.at(m_madeRows)));
    }
    if (m_madeRows < m_shownChanges.size()) {
        m_unmadeRows = new UnmadeChangeRows(m_shownChanges.size() - m_madeRows, [this] { makeMoreRows(); });
        m_detailsLayout->addWidget(m_unmadeRows);
    }
}

QStringList ChangelogCard::shownChanges() const
{
    QStringList changes;
    for (int i = 0; i < m_detailsLayout->count(); ++i) {
        QWidget* row = m_detailsLayout->itemAt(i)->widget();
        if (row == m_date || row == m_unmadeRows) {
            continue;
        }
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                changes.append(label->text());
            }
        }
    }
    return changes;
}

} // namespace kestovane
