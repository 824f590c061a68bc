/*
 * Lays out two action cards and puts a confirmation between each button and the action it stands
 * for. A click goes to a confirm method, which pairs the matching alert text with the stored
 * callback and hands both to a shared helper. The helper presents the alert and runs the callback
 * only for the first button. The page does no resetting or wiping itself; that work belongs to the
 * callbacks given to the constructor.
 */
#include "settings/views/OverviewPage.h"

#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

// The reset title is used on the card and in the alert alike, while the wipe title is for the
// alert only, since the card's button has a shorter text.
const QString kResetButton = QStringLiteral("Reset and Relaunch");
const QString kWipeButton = QStringLiteral("Wipe Data and Quit");
const QString kCancel = QStringLiteral("Cancel");

QWidget* wipeSymbolTile()
{
    auto* tile = new RoundedPanel(namedColor(NamedColor::red, 0.12), 8);
    // The fixed size keeps the layout from stretching the tile with the height of the texts beside
    // it.
    tile->setFixedSize(42, 42);
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(symbolLabel(QStringLiteral("trash"), TypeScale::title3.pixelSize, NamedColor::red));
    return tile;
}

// The symbol, the headline over its wrapping caption, and the button at the trailing edge.
QWidget* actionCard(QWidget* symbol, const QString& headline, const QString& caption, QPushButton* button)
{
    // The helper sets this pointer to the layout inside the new card, which is where the row is
    // added at the end.
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    auto* textStack = new QWidget;
    auto* texts = new QVBoxLayout(textStack);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(TypeScale::label(headline, TypeScale::headline, namedColor(NamedColor::primaryLabel), nullptr));
    texts->addWidget(TypeScale::secondaryLabel(caption, TypeScale::caption, nullptr));
    // Only the texts have a stretch factor, so they take the spare width, while the centred symbol
    // and button keep their own height.
    row->addWidget(textStack, 1, Qt::AlignVCenter);
    row->addWidget(button, 0, Qt::AlignVCenter);
    content->addLayout(row);
    return surface;
}

} // namespace

OverviewPage::OverviewPage(Action onResetApp, Action onWipeAllAppDataAndQuit, QWidget* parent)
    : QWidget(parent)
    , m_onResetApp(std::move(onResetApp))
    , m_onWipeAllAppDataAndQuit(std::move(onWipeAllAppDataAndQuit))
{
    QVBoxLayout* column = pageColumn(this);
    column->addWidget(cardHeader(QStringLiteral("checklist"), QStringLiteral("Overview")));
    // The buttons are made before the cards because each card places its button in its own row,
    // which then becomes the parent.
    m_resetButton = new QPushButton(kResetButton);
    m_wipeButton = new QPushButton(QStringLiteral("Wipe and Quit"));
    column->addWidget(actionCard(symbolLabel(QStringLiteral("arrow.triangle.2.circlepath"), TypeScale::title3.pixelSize,
                                     NamedColor::accent),
        QStringLiteral("Start Setup Again"), QStringLiteral("Reset setup and relaunch onboarding."), m_resetButton));
    column->addWidget(actionCard(wipeSymbolTile(), QStringLiteral("Wipe All App Data"),
        QStringLiteral("Delete local Kestovane data, then quit."), m_wipeButton));
    column->addStretch(1);
    connect(m_resetButton, &QPushButton::clicked, this, &OverviewPage::confirmResetApp);
    connect(m_wipeButton, &QPushButton::clicked, this, &OverviewPage::confirmWipeAllAppData);
}

// The order of the button titles matters: the helper acts on index 0, so the confirming title must
// stay first and Cancel after it.
AlertRequest OverviewPage::resetConfirmation()
{
    // The reset also deletes the data folder and forgets the keyring's stream passwords, so the
    // text names the log, the history, the saved shows and segues, the recorded voice tracks and
    // the passwords that go with it.
    return {QStringLiteral("Reset Kestovane?"),
        QStringLiteral("This clears saved app settings, library caches, folder access, routing, rules, custom imaging "
                       "categories, the playout log and history, saved shows, saved segues, recorded voice tracks and "
                       "the stored stream passwords. Kestovane will relaunch and show onboarding again."),
        {kResetButton, kCancel}, AlertStyle::warning};
}

// Follows the same button order as the reset, but with the critical style, and the text also says
// what is kept.
AlertRequest OverviewPage::wipeConfirmation()
{
    return {QStringLiteral("Wipe All Kestovane App Data?"),
        QStringLiteral("This deletes Kestovane's preferences, saved shows, voice tracks, caches, the application's data "
                       "folder and the stored stream passwords, then quits Kestovane. Your original music, imaging, and "
                       "chosen recording folders are not deleted."),
        {kWipeButton, kCancel}, AlertStyle::critical};
}

void OverviewPage::confirmResetApp()
{
    confirm(resetConfirmation(), m_onResetApp);
}

void OverviewPage::confirmWipeAllAppData()
{
    confirm(wipeConfirmation(), m_onWipeAllAppDataAndQuit);
}

// The callback is captured by value, so it stays valid whenever the answer comes, without relying
// on the reference or the page. For the reset alert, "Reset and Relaunch" is index 0 and runs the
// action, while Cancel is index 1 and does nothing. An empty action is skipped, because calling it
// would throw.
void OverviewPage::confirm(const AlertRequest& request, const Action& action)
{
    AlertService::shared().present(request, window(), [action](int buttonIndex) {
        if (buttonIndex == 0 && action) {
            action();
        }
    });
}

} // namespace kestovane
