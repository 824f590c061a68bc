/*
 * Puts together the page that picks, adds, copies, enables and deletes broadcast profiles and,
 * when services are given, shows three cards for the selected one. User actions go to the profile
 * store, and the store's changed signal brings control back to refresh, which sets every widget
 * from the store again. The handlers therefore don't touch other widgets themselves. The cards are
 * made once and then pointed at the selected profile by id on each refresh, or hidden when there
 * is none.
 */
#include "settings/views/BroadcastingPage.h"

#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/BroadcastingPageActions.h"
#include "settings/views/BroadcastConnectionCard.h"
#include "settings/views/BroadcastLiveStatusCard.h"
#include "settings/views/BroadcastStreamCard.h"
#include "settings/views/LameInstallerSheet.h"
#include "settings/views/SettingsCard.h"
#include "settings/views/SettingsRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

// The button has an icon and no text, so the help string serves as both its tooltip and its
// accessible name. Tab focus alone means that a click doesn't take the keyboard focus from another
// control.
QPushButton* smallSymbolButton(const QString& symbol, NamedColor tint, const QString& help)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(tint), QSize(13, 13)), QString());
    button->setFixedSize(30, 24);
    button->setFocusPolicy(Qt::TabFocus);
    if (!help.isEmpty()) {
        button->setToolTip(help);
        button->setAccessibleName(help);
    }
    return button;
}


} // namespace

// The server card is made with or without services, so profiles can be edited in both cases;
// without them the card pointers and m_actions stay null. The first refresh comes last because it
// uses the notice and the server card's widgets without null checks.
BroadcastingPage::BroadcastingPage(BroadcastProfileStore& profiles, std::optional<Services> services, QWidget* parent)
    : QWidget(parent)
    , m_profiles(profiles)
    , m_services(services)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(cardHeader(QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("Broadcasting")));
    m_notice = TypeScale::label(BroadcastProfileStore::kUnreadableNotice, TypeScale::callout.weighted(QFont::Medium),
        namedColor(NamedColor::orange), nullptr);
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);
    column->addWidget(makeServerCard());
    if (m_services) {
        makeCards(column, *m_services);
    }
    column->addStretch(1);
    connect(&m_profiles, &BroadcastProfileStore::changed, this, &BroadcastingPage::refresh);
    refresh();
}

// Defined here and not in the header, where BroadcastingPageActions is only declared: the
// unique_ptr needs the full type to delete it.
BroadcastingPage::~BroadcastingPage() = default;

void BroadcastingPage::makeCards(QVBoxLayout* column, const Services& services)
{
    // The actions object comes first because the stream and live-status cards are given a
    // reference to it. Its callback leads back to showLameInstaller, so a card can cause the sheet
    // to open without knowing the page.
    m_actions = std::make_unique<BroadcastingPageActions>(m_profiles, services.service, services.lame, [this] { showLameInstaller(); });
    m_connection = new BroadcastConnectionCard(m_profiles);
    m_connection->setBroadcastService(&services.service);
    m_stream = new BroadcastStreamCard(m_profiles, *m_actions, services.lame);
    m_liveStatus = new BroadcastLiveStatusCard(m_profiles, *m_actions, services.service, services.audio);
    column->addWidget(m_connection);
    column->addWidget(m_stream);
    column->addWidget(m_liveStatus);
}

// One sheet at a time, window-modal over the settings window.
void BroadcastingPage::showLameInstaller()
{
    if (m_lameInstaller || !m_services) {
        return;
    }
    // The sheet deletes itself on close, and the QPointer then turns null by itself. That is what
    // lets the check above allow a new sheet later.
    m_lameInstaller = new LameInstallerSheet(m_services->lame, this);
    m_lameInstaller->setAttribute(Qt::WA_DeleteOnClose);
    m_lameInstaller->open();
}

QWidget* BroadcastingPage::makeServerCard()
{
    RoundedPanel* card = cardSurface(12);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    row->addWidget(SettingsCard::rowLabel(QStringLiteral("server.rack"), QStringLiteral("Server"), 72));
    m_noServer = TypeScale::label(QStringLiteral("No server configured"), TypeScale::caption, namedColor(NamedColor::secondaryLabel), nullptr);
    row->addWidget(m_noServer);
    m_picker = new QComboBox;
    m_picker->setAccessibleName(QStringLiteral("Server"));
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(m_picker, 1);
    m_add = smallSymbolButton(QStringLiteral("plus"), NamedColor::primaryLabel, QStringLiteral("Add server"));
    row->addWidget(m_add);
    m_enabled = new QCheckBox(QStringLiteral("Enabled"));
    row->addWidget(m_enabled);
    m_duplicate = smallSymbolButton(QStringLiteral("doc.on.doc"), NamedColor::primaryLabel, QStringLiteral("Duplicate server"));
    row->addWidget(m_duplicate);
    m_delete = smallSymbolButton(QStringLiteral("trash"), NamedColor::red, QStringLiteral("Delete server"));
    row->addWidget(m_delete);

    // The choice goes by the item's id text and not by its label, so two profiles with the same
    // display name remain distinct.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        m_profiles.choose(m_picker->itemData(index).toString());
    });
    connect(m_add, &QPushButton::clicked, this, [this] { m_profiles.addBroadcastServer(); });
    // The handlers for Enabled, duplicate and delete look up the selection when they fire, not
    // when they are connected, and do nothing if no profile is selected.
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        if (const auto selected = m_profiles.selectedBroadcastConfig()) {
            m_profiles.setField(selected->id, &BroadcastServerConfig::enabled, on);
        }
    });
    connect(m_duplicate, &QPushButton::clicked, this, [this] {
        if (const auto selected = m_profiles.selectedBroadcastConfig()) {
            m_profiles.duplicateBroadcastServer(selected->id);
        }
    });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (const auto selected = m_profiles.selectedBroadcastConfig()) {
            m_profiles.deleteBroadcastServer(selected->id);
        }
    });
    return card;
}

// There are three cases. An empty list shows the "No server configured" label in place of the
// picker; a list without a valid selection shows the picker but no Enabled, duplicate or delete; a
// selection shows them all. Add stays visible throughout, so a first profile can be made.
void BroadcastingPage::refresh()
{
    m_notice->setVisible(m_profiles.unreadableNotice());
    const std::optional<BroadcastServerConfig> selected = m_profiles.selectedBroadcastConfig();
    const bool empty = m_profiles.configs().isEmpty();
    m_noServer->setVisible(empty);
    m_picker->setVisible(!empty);
    fillPicker();
    m_enabled->setVisible(selected.has_value());
    m_duplicate->setVisible(selected.has_value());
    m_delete->setVisible(selected.has_value());
    m_delete->setEnabled(m_profiles.canDelete());
    {
        // setChecked emits toggled when the state changes. Unblocked, moving from an enabled
        // profile to a disabled one would run the handler above and write to the store during a
        // redraw.
        const QSignalBlocker blocker(m_enabled);
        m_enabled->setChecked(selected && selected->enabled);
    }
    // This flag also decides what the card accessors return, so they give null while the cards
    // exist but are hidden.
    m_cardsShown = m_services && selected;
    for (QWidget* card : {static_cast<QWidget*>(m_connection), static_cast<QWidget*>(m_stream), static_cast<QWidget*>(m_liveStatus)}) {
        if (card) {
            card->setVisible(m_cardsShown);
        }
    }
    // The id is passed on at every refresh, even if the selection is the same, so that the cards
    // also pick up changes to the profile's fields.
    if (m_cardsShown) {
        m_connection->setProfile(selected->id);
        m_stream->setProfile(selected->id);
        m_liveStatus->setProfile(selected->id);
    }
}

// One item per profile in list order, keyed by its id text; a selection that names no profile
// highlights none.
void BroadcastingPage::fillPicker()
{
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    for (const BroadcastServerConfig& profile : m_profiles.configs()) {
        m_picker->addItem(profile.displayName(), profile.idText());
    }
    // The picker was cleared, so the selection must be set again once the items exist; findData
    // gives -1 for no match.
    m_picker->setCurrentIndex(m_picker->findData(m_profiles.pickerSelection()));
}

} // namespace kestovane
