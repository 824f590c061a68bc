#pragma once

class QHBoxLayout;
class QLineEdit;
class QString;
class QWidget;

namespace kestovane {

// The rounded search row of the library tabs: a magnifying glass and a frameless field on a
// translucent control background with a faint outline. Callers add what follows the field (a
// clear button) to `row`. Main thread only.
struct SearchFieldBox {
    QWidget* box = nullptr;
    QHBoxLayout* row = nullptr;
    QLineEdit* field = nullptr;
};

// `objectName` names the box, so its style reaches it and not the field.
SearchFieldBox makeSearchFieldBox(QWidget* parent, const QString& objectName);

} // namespace kestovane
