/*
 * Lets the operator pick items of a log snapshot and a name, then passes both to a callback. The
 * ticks live in the list model alone: the buttons and setters change them there, and the count
 * label and the Save button are worked out again from the model whenever it emits tickedChanged.
 * The constructor builds header, list and footer in turn and calls refresh() only once their
 * widgets exist. save() reads the model, runs the callback and then accepts the dialog.
 */
#include "playout/views/SavedSegueSaveSheet.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SymbolIcons.h"
#include "playout/views/SavedSegueSaveListModel.h"
#include "playout/views/SavedSegueSaveRowDelegate.h"
#include "platform/views/TypeScale.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

// The model is built from m_draft, not from `draft`, which has been moved from by then. This
// relies on m_draft being declared before m_model, since members are initialised in declaration
// order.
SavedSegueSaveSheet::SavedSegueSaveSheet(SavedSegueSaveDraft draft, SaveAction onSave, QWidget* parent)
    : QDialog(parent)
    , m_draft(std::move(draft))
    , m_onSave(std::move(onSave))
    , m_model(new SavedSegueSaveListModel(m_draft.snapshots, m_draft.initiallySelectedIDs, this))
{
    QVBoxLayout* column = beginSheet(
        *this, QStringLiteral("Save Segue"), QSize(460, 380), QSize(520, 520), makeHeader());
    column->addWidget(makeList(), 1);
    column->addWidget(makeSheetDivider(this));
    column->addWidget(makeFooter());
    // Connected after makeFooter(), because refresh() uses m_count and m_save, which are null
    // until then. The direct call below sets the first count and button state, as no tick has
    // changed yet.
    connect(m_model, &SavedSegueSaveListModel::tickedChanged, this, &SavedSegueSaveSheet::refresh);
    refresh();
}

QWidget* SavedSegueSaveSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    column->addWidget(TypeScale::label(QStringLiteral("Save Segue"), TextStyle{15, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), header));
    m_name = new QLineEdit(m_draft.suggestedName, header);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    column->addWidget(m_name);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addWidget(TypeScale::label(QStringLiteral("Playout Log"), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), header));
    row->addStretch(1);
    m_selectAll = new QPushButton(QStringLiteral("Select All"), header);
    m_clear = new QPushButton(QStringLiteral("Clear"), header);
    for (QPushButton* button : {m_selectAll, m_clear}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then
        // press the focused one instead of Save.
        button->setAutoDefault(false);
        QFont font = button->font();
        font.setPixelSize(11);
        button->setFont(font);
        row->addWidget(button);
    }
    column->addLayout(row);
    connect(m_selectAll, &QPushButton::clicked, this, &SavedSegueSaveSheet::selectAll);
    connect(m_clear, &QPushButton::clicked, this, &SavedSegueSaveSheet::clearSelection);
    return header;
}

QWidget* SavedSegueSaveSheet::makeList()
{
    // Made without a parent; adding it to the frame's layout below gives it one.
    m_list = new QListView;
    m_list->setMinimumHeight(180);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one item and use that size for the rest, which holds only while the
    // delegate gives every row the same height.
    m_list->setUniformItemSizes(true);
    // The view's own selection is off, so the model's ticks are the only record of what is chosen.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    // Neither setItemDelegate() nor setModel() takes ownership: the delegate is deleted by its
    // parent, the list, and the model by the sheet.
    m_list->setItemDelegate(new SavedSegueSaveRowDelegate(m_list));
    m_list->setModel(m_model);
    auto* frame = new QWidget(this);
    auto* margins = new QVBoxLayout(frame);
    margins->setContentsMargins(14, 14, 4, 14);
    margins->addWidget(m_list);
    return frame;
}

QWidget* SavedSegueSaveSheet::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(18, 18, 18, 18);
    m_count = TypeScale::label(QString(), TextStyle{10}, namedColor(NamedColor::secondaryLabel), footer);
    row->addWidget(m_count);
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancel->setAutoDefault(false);
    m_save = new QPushButton(QStringLiteral("Save"), footer);
    m_save->setDefault(true);
    QPalette prominent = m_save->palette();
    prominent.setColor(QPalette::Button, namedColor(NamedColor::accent));
    prominent.setColor(QPalette::ButtonText, namedColor(NamedColor::white));
    m_save->setPalette(prominent);
    row->addWidget(m_cancel);
    row->addWidget(m_save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SavedSegueSaveSheet::save);
    return footer;
}

QList<ShowSnapshotItem> SavedSegueSaveSheet::selectedSnapshots() const
{
    return m_model->tickedItems();
}

const QSet<QUuid>& SavedSegueSaveSheet::selectedIDs() const
{
    return m_model->tickedIDs();
}

QString SavedSegueSaveSheet::countText() const
{
    // Counts the ticked items against the whole draft: 3 ticked out of 12 gives "3 of 12
    // selected".
    return QStringLiteral("%1 of %2 selected").arg(selectedSnapshots().size()).arg(m_draft.snapshots.size());
}

void SavedSegueSaveSheet::setItemSelected(const QUuid& id, bool selected)
{
    // Touches only the model; the label and the Save button follow through tickedChanged.
    m_model->setTicked(id, selected);
}

void SavedSegueSaveSheet::selectAll()
{
    m_model->tickAll();
}

void SavedSegueSaveSheet::clearSelection()
{
    m_model->untickAll();
}

void SavedSegueSaveSheet::refresh()
{
    m_count->setText(countText());
    m_save->setEnabled(!selectedSnapshots().isEmpty());
}

void SavedSegueSaveSheet::save()
{
    // Checked here as well as through the disabled button, because save() is public and can be
    // called directly.
    const QList<ShowSnapshotItem> chosen = selectedSnapshots();
    if (chosen.isEmpty()) {
        return;
    }
    // Calling an empty std::function would throw, so without a callback the sheet just closes. The
    // callback runs before accept(), while the dialog is still open.
    if (m_onSave) {
        m_onSave(m_name->text(), chosen);
    }
    accept();
}

} // namespace kestovane
