#pragma once

#include "playout/PlayoutDragPayload.h"
#include "playout/SavedSegueDragPayload.h"

#include <QByteArray>

#include <optional>
#include <variant>

namespace kestovane {

// What a drop from one of the libraries carries: a saved segue or a single item.
using LibraryDropPayload = std::variant<SavedSegueDragPayload, PlayoutDragPayload>;

// Tells the library records apart by decoding, in a fixed order: a saved segue when the data
// decodes as one and its kind is exactly "saved-segue", else a single item when it decodes as
// one, else nothing (the drop is ignored). The log checks its own reorder record before this.
std::optional<LibraryDropPayload> decodeLibraryDropPayload(const QByteArray& data);

} // namespace kestovane
