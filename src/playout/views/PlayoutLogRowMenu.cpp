/*
 * Builds the context menu of one log row from a copy of its item, then connects each entry to an
 * action that holds the item's id. Entries that open something pass the id to the panel's
 * callbacks, while those that change the log go through atItem, which turns the id into a present
 * index just before the engine call. The actions refer to the engine directly, so it must outlive
 * the menu.
 */
#include "playout/views/PlayoutLogRowMenu.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"

#include <QMenu>

namespace kestovane {

namespace {

// Runs `act` with the item's present index, when the item is still in the log.
template <typename Act>
auto atItem(PlayoutEngine& engine, const QUuid& id, Act act)
{
    // The id and `act` are captured by value because the lambda runs long after atItem has
    // returned.
    return [&engine, id, act] {
        if (const std::optional<int> index = engine.indexOfItem(id)) {
            act(*index);
        }
    };
}

} // namespace

std::unique_ptr<QMenu> makeRowContextMenu(PlayoutEngine& engine, const QSet<QUuid>& selectedItemIDs, int row,
    const PlayoutLogRowMenuActions& actions, QWidget* parent)
{
    auto menu = std::make_unique<QMenu>(parent);
    if (row < 0 || row >= engine.items().size()) {
        // A row out of range gives an empty menu, not null.
        return menu;
    }
    const PlayoutItem item = engine.items().at(row);
    const QUuid id = item.id;
    const QColor iconColour = namedColor(NamedColor::primaryLabel);

    if (engine.hasOverlaySegue(row)) {
        QAction* edit = menu->addAction(SymbolIcons::icon(QStringLiteral("slider.horizontal.3"), iconColour),
            QStringLiteral("Edit Overlay"));
        edit->setEnabled(bool(actions.editOverlay));
        // The callback is copied, so `actions` need not outlive this call, and the menu as context
        // ends the connection with it.
        QObject::connect(edit, &QAction::triggered, menu.get(), [open = actions.editOverlay, id] {
            if (open) {
                open(id);
            }
        });
        menu->addSeparator();
    }

    // The plural wording needs the clicked row to be selected together with others. A right click
    // outside a selection of three rows offers to save the single segment.
    const bool savesSelection = selectedItemIDs.contains(id) && selectedItemIDs.size() > 1;
    QAction* save = menu->addAction(SymbolIcons::icon(QStringLiteral("bookmark"), iconColour),
        savesSelection ? QStringLiteral("Save Selected as Segue") : QStringLiteral("Save Segue Segment"));
    QObject::connect(save, &QAction::triggered, menu.get(), [present = actions.saveSegue, id] {
        if (present) {
            present(id);
        }
    });
    menu->addSeparator();

    // Captured as the menu shows it, so the entry does what its text says even if the flag changes
    // while the menu is open.
    const bool stopAfter = item.stopAfter;
    QAction* stop = menu->addAction(stopAfter ? QStringLiteral("Disable Stop Point") : QStringLiteral("Enable Stop Point"));
    QObject::connect(stop, &QAction::triggered, menu.get(),
        atItem(engine, id, [&engine, stopAfter](int index) { engine.setStopAfter(!stopAfter, index); }));
    menu->addSeparator();

    if (item.isVoiceTrack) {
        const bool ducking = item.voiceTrackDuckingEnabled;
        QAction* duck = menu->addAction(ducking ? QStringLiteral("Disable VT Ducking") : QStringLiteral("Enable VT Ducking"));
        QObject::connect(duck, &QAction::triggered, menu.get(),
            atItem(engine, id, [&engine, ducking](int index) { engine.setVoiceTrackDucking(!ducking, index); }));
        menu->addSeparator();
    }

    // Drawn in red: it takes the row out of the log.
    QAction* remove = menu->addAction(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)),
        QStringLiteral("Remove from Log"));
    QObject::connect(remove, &QAction::triggered, menu.get(),
        atItem(engine, id, [&engine](int index) { engine.removeItems({index}); }));
    return menu;
}

} // namespace kestovane
