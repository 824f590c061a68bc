/*
 * Gives the shared import progress page the symbol and wording for music, then has it follow the
 * given library manager.
 */
#include "library/views/MusicImportProgressView.h"

#include "library/MusicLibraryManager.h"

namespace kestovane {

MusicImportProgressView::MusicImportProgressView(MusicLibraryManager* manager, QWidget* parent)
    : ImportProgressView(Source{QStringLiteral("music.note.list"), QStringLiteral("Building Music Library"),
                             QStringLiteral("songs"), {}},
          parent)
{
    follow(manager);
}

} // namespace kestovane
