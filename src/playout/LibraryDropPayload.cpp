/*
 * Tries the saved segue decoder first and accepts its result only with the matching kind, so that
 * other data still gets its chance as a single item.
 */
#include "playout/LibraryDropPayload.h"

namespace kestovane {

std::optional<LibraryDropPayload> decodeLibraryDropPayload(const QByteArray& data)
{
    if (auto savedSegue = SavedSegueDragPayload::fromJson(data);
        savedSegue && savedSegue->kind == SavedSegueDragPayload::savedSegueKind) {
        return LibraryDropPayload(std::move(*savedSegue));
    }
    if (auto item = PlayoutDragPayload::fromJson(data)) {
        return LibraryDropPayload(std::move(*item));
    }
    return std::nullopt;
}

} // namespace kestovane
