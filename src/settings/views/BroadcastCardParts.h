#pragma once

#include "streaming/BroadcastServerConfig.h"

#include <QString>
#include <QUuid>

class QGridLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace kestovane {

class BroadcastProfileStore;
class RoundedPanel;

// The pieces the Broadcasting page's cards share: the card frame, the header label (a symbol and a
// title, 92 px wide), the labelled text field of the field grids, and the quiet updates that keep a
// field the operator is typing in untouched. Main thread.
namespace BroadcastCardParts {

// Gives the card its outline and its column: 14 px padding, 12 px between parts.
QVBoxLayout* cardColumn(RoundedPanel& card);
// A field grid (10 px between cells), in a widget of its own.
QWidget* fieldGrid(QGridLayout*& grid);
// The header labels' width: room for "Connection" and its symbol.
inline constexpr int kHeaderLabelWidth = 108;
// The caption over a text field with its placeholder; the field is returned in `field`.
QWidget* labeledTextField(const QString& label, const QString& placeholder, QLineEdit*& field);
// Writes each edit of the field to the profile whose id `id` holds at that moment.
void bindText(QLineEdit* field, BroadcastProfileStore& profiles, const QUuid& id, QString BroadcastServerConfig::*member);
// Sets the text unless the field already shows it, without announcing an edit.
void showText(QLineEdit* field, const QString& text);

} // namespace BroadcastCardParts

} // namespace kestovane
