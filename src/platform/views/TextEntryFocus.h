#pragma once

class QWidget;

namespace kestovane {

// True when the widget takes typed text or a text selection: a line edit, a text edit or plain
// text edit (editable or selectable), a spin box, an editable combo box, or a label whose text
// can be selected. Key interceptors stand aside for it. Main thread only.
bool isTextEntryFocus(const QWidget* widget);

} // namespace kestovane
