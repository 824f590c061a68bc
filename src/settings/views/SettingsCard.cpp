#include "settings/views/SettingsCard.h"

#include "platform/views/RoundedPanel.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QString>
#include <QVBoxLayout>

namespace kestovane::SettingsCard {

RoundedPanel* make(const QString& symbol, const QString& title)
{
    RoundedPanel* card = SettingsRows::cardSurface(12);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(12);
    if (!title.isEmpty()) {
        layout->addWidget(SettingsRows::cardHeader(symbol, title));
    }
    return card;
}

QVBoxLayout* column(RoundedPanel* card)
{
    return static_cast<QVBoxLayout*>(card->layout());
}

QWidget* row(int spacing, QHBoxLayout*& layout)
{
    auto* widget = new QWidget;
    layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

} // namespace kestovane::SettingsCard
