/*
 * Builds a search row and returns plain pointers into it. The glass and the field are children of
 * the box, and the box belongs to `parent`; with a null parent the caller has to take care of the
 * box.
 */
#include "platform/views/SearchFieldBox.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kestovane {

SearchFieldBox makeSearchFieldBox(QWidget* parent, const QString& objectName)
{
    SearchFieldBox search;
    search.box = new QWidget(parent);
    search.box->setObjectName(objectName);
    // The name goes into the selector as it is: "songSearch" gives "#songSearch { ... }", so it
    // must be a valid style sheet id.
    search.box->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                                  .arg(objectName, styleSheetColor(namedColor(NamedColor::controlBackground, 0.7)),
                                      styleSheetColor(namedColor(NamedColor::tertiaryLabel, 0.35))));
    search.row = new QHBoxLayout(search.box);
    search.row->setContentsMargins(12, 8, 12, 8);
    search.row->setSpacing(10);
    auto* glass = new QLabel(search.box);
    glass->setPixmap(SymbolIcons::pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14), namedColor(NamedColor::secondaryLabel),
        search.box->devicePixelRatioF()));
    search.row->addWidget(glass);
    search.field = new QLineEdit(search.box);
    search.field->setFrame(false);
    search.field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    // The stretch gives the field all spare width, so widgets added later sit at the right end.
    search.row->addWidget(search.field, 1);
    return search;
}

} // namespace kestovane
