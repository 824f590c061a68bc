/*
 * Builds the show manager's widgets and keeps them in step with a ShowManagerModel, which holds
 * the selection, the draft name and icon, the load mode and the feedback text. Operator input goes
 * to the model; its `changed` signal runs refresh(), which copies that state onto the widgets,
 * while `showsChanged` from the store rebuilds the rows first and then refreshes. Since state
 * travels both ways, writes made by refresh() must not look like operator input: signals are
 * blocked, or the connection uses a signal that fires on user action alone. The panes must exist
 * before the first refresh.
 */
#include "shows/views/ShowManagerSheet.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/SymbolPickerView.h"
#include "platform/views/TypeScale.h"
#include "shows/ShowManagerModel.h"
#include "shows/TimecodeText.h"
#include "shows/views/TwoLineRowDelegate.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace kestovane {

namespace {

// Holds the show's QUuid in each row; refreshList() writes it, and both selection directions read
// it back to match rows with the model.
constexpr int kIdRole = Qt::UserRole;

// The caller's layout places the button. Only the text colour varies, which lets the delete button
// be red; the disabled colour is fixed and overrides it.
QPushButton* borderedButton(const QString& title, QWidget* parent, const QColor& text = namedColor(NamedColor::primaryLabel))
{
    auto* button = new QPushButton(title, parent);
    // Push buttons inside a QDialog are auto-default unless told otherwise, and a focused one
    // would then take Return away from "Done".
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 6px; padding: 5px 10px; }"
                                         "QPushButton:disabled { color: %4; }")
                              .arg(styleSheetColor(namedColor(NamedColor::white, 0.08)), styleSheetColor(text),
                                  styleSheetColor(namedColor(NamedColor::white, 0.12)), styleSheetColor(namedColor(NamedColor::tertiaryLabel))));
    return button;
}

// Same contract as borderedButton(), with the accent fill for the main action of a group.
// Auto-default is off here too, so makeHeader() has to turn it on again for "Done".
QPushButton* prominentButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 6px; padding: 5px 10px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %2; color: %3; }")
                              .arg(styleSheetColor(namedColor(NamedColor::accent)), styleSheetColor(namedColor(NamedColor::accent, 0.3)),
                                  styleSheetColor(namedColor(NamedColor::white, 0.4))));
    return button;
}

// Returns the styled box and hands its layout back through `column`, which must not be null. The
// box owns the layout, so callers just add widgets to it.
QGroupBox* groupBox(QWidget* parent, int spacing, QVBoxLayout** column)
{
    auto* box = new QGroupBox(parent);
    box->setStyleSheet(QStringLiteral("QGroupBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(styleSheetColor(namedColor(NamedColor::white, 0.04)), styleSheetColor(namedColor(NamedColor::white, 0.08))));
    *column = new QVBoxLayout(box);
    (*column)->setContentsMargins(12, 12, 12, 12);
    (*column)->setSpacing(spacing);
    return box;
}

} // namespace

// The model is created in the initialiser list because the panes built below already read it and
// connect to it. As a child of the sheet it is destroyed with it.
ShowManagerSheet::ShowManagerSheet(PlayoutEngine& engine, QWidget* parent)
    : QDialog(parent)
    , m_model(new ShowManagerModel(engine, this))
{
    QVBoxLayout* column = beginSheet(
        *this, QStringLiteral("Show Manager"), QSize(860, 560), QSize(900, 640), makeHeader());
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->addWidget(makeListPane());
    split->addWidget(makeDetailsPane());
    // Gives the details pane the extra width when the sheet grows; the list pane is capped at 320
    // pixels anyway.
    split->setStretchFactor(1, 1);
    split->setSizes({280, 620});
    column->addWidget(split, 1);

    // Connected after the panes are built, since both slots use widgets from all of them without
    // null checks.
    connect(&m_model->store(), &ShowLibraryStore::showsChanged, this, &ShowManagerSheet::refreshList);
    connect(m_model, &ShowManagerModel::changed, this, &ShowManagerSheet::refresh);
    connect(m_model, &ShowManagerModel::closeRequested, this, &QDialog::accept);
    refreshList();
    refresh();
}

ShowManagerSheet::~ShowManagerSheet() = default;

QString ShowManagerSheet::estimatedDurationText(const QList<ShowSnapshotItem>& items)
{
    const QString unknown = QStringLiteral("Unknown");
    double total = 0;
    for (const ShowSnapshotItem& item : items) {
        // A text that cannot be parsed counts as zero, so one unreadable row leaves the others'
        // sum standing.
        total += parseTimecodeSeconds(item.duration).value_or(0);
    }
    // Texts edited by hand into the file ("inf") must not reach the whole-number arithmetic.
    if (!(total > 0) || !std::isfinite(total) || total >= double(std::numeric_limits<qint64>::max())) {
        return unknown;
    }
    // Rounding comes before the choice of format, so 3599.6 seconds turns into 3600 and shows as
    // "1:00:00", not "60:00".
    const qint64 n = std::llround(total);
    const qint64 hours = n / 3600;
    const qint64 minutes = n % 3600 / 60;
    const qint64 seconds = n % 60;
    if (n < 3600) {
        return QString::asprintf("%02lld:%02lld", minutes, seconds);
    }
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, seconds);
}

// Returns null when the mode's number has no button, because QList::value() gives a default for an
// index out of range. The lookup relies on the button order set in makeLoadBox().
QAbstractButton* ShowManagerSheet::loadModeButton(ShowLoadMode mode) const
{
    return m_modeButtons.value(int(mode));
}

QWidget* ShowManagerSheet::makeHeader()
{
    auto* header = new QWidget(this);
    // A plain child widget does not paint its palette's window colour unless this is on.
    header->setAutoFillBackground(true);
    QPalette colours = header->palette();
    colours.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    header->setPalette(colours);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 16, 16, 16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(TypeScale::label(QStringLiteral("Show Manager"), TextStyle{17, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), header));
    titles->addWidget(TypeScale::label(QStringLiteral("Save and reload complete playout shows with segues, track metadata, and queue state."), TextStyle{11}, namedColor(NamedColor::secondaryLabel), header));
    row->addLayout(titles);
    row->addStretch(1);
    m_done = prominentButton(QStringLiteral("Done"), header);
    // Makes Return press this button and so close the sheet, wherever the focused widget does not
    // use the key itself. Auto-default was switched off by prominentButton() and is restored on
    // the next line.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    return header;
}

// Builds the left pane with an empty list and a count of "0"; refreshList() fills both at the end
// of the constructor.
QWidget* ShowManagerSheet::makeListPane()
{
    auto* pane = new QWidget(this);
    pane->setMinimumWidth(280);
    pane->setMaximumWidth(320);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(14, 10, 14, 10);
    headerRow->addWidget(TypeScale::label(QStringLiteral("Saved Shows"), TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), pane));
    headerRow->addStretch(1);
    m_count = TypeScale::label(QStringLiteral("0"), TextStyle{11}, namedColor(NamedColor::secondaryLabel), pane);
    headerRow->addWidget(m_count);
    column->addLayout(headerRow);

    m_list = new QListWidget(pane);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of a delegate, so the list is passed as its parent to have
    // it deleted along with the list.
    m_list->setItemDelegate(new TwoLineRowDelegate(44, QFont::Normal, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all of them, which holds because the delegate gives the
    // same size for each index.
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // This signal also fires on changes made in code, which is why refreshList() and refresh()
    // block the list's signals while they touch it.
    connect(m_list, &QListWidget::itemSelectionChanged, this, &ShowManagerSheet::listSelectionChanged);
    column->addWidget(m_list, 1);
    return pane;
}

// Stacks the three boxes and the feedback line in a scroll area, so they stay reachable when the
// sheet is too low to hold them.
QWidget* ShowManagerSheet::makeDetailsPane()
{
    auto* scroll = new QScrollArea(this);
    scroll->setMinimumWidth(420);
    // Makes the content follow the viewport's width, so the boxes stretch and the feedback line
    // wraps instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the content width steady when the summary or feedback
    // appears and changes the height.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(true);
    QPalette colours = content->palette();
    colours.setColor(QPalette::Window, namedColor(NamedColor::controlBackground, 0.25));
    content->setPalette(colours);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(18);
    column->addWidget(makeDetailsBox());
    column->addWidget(makeLoadBox());
    column->addWidget(makeSummaryBox());
    // Starts empty; refresh() hides it until the model has feedback to show.
    m_feedback = TypeScale::label(QString(), TextStyle{11}, namedColor(NamedColor::secondaryLabel), content);
    m_feedback->setWordWrap(true);
    column->addWidget(m_feedback);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Builds the editor for the draft name and icon plus the three save buttons. The edits go into the
// model's draft, and the buttons make the model act on what it holds, so no values are passed
// along with the clicks.
QGroupBox* ShowManagerSheet::makeDetailsBox()
{
    QVBoxLayout* column = nullptr;
    QGroupBox* box = groupBox(this, 12, &column);
    column->addWidget(TypeScale::label(QStringLiteral("Show Details"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), box));

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(12);
    m_iconTile = new QLabel(box);
    m_iconTile->setFixedSize(54, 54);
    m_iconTile->setAlignment(Qt::AlignCenter);
    m_iconTile->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 12px; }").arg(styleSheetColor(namedColor(NamedColor::accent, 0.12))));
    nameRow->addWidget(m_iconTile);
    m_name = new QLineEdit(box);
    m_name->setPlaceholderText(QStringLiteral("Show name"));
    // textEdited fires for typing but not for setText(), so refresh() can write the name without
    // sending it back to the model as an edit.
    connect(m_name, &QLineEdit::textEdited, m_model, &ShowManagerModel::setDraftName);
    nameRow->addWidget(m_name, 1);
    column->addLayout(nameRow);

    SymbolPickerView::Look look;
    look.columns = 8;
    look.customField = false;
    look.cellSize = QSize(34, 30);
    look.symbolPixelSize = 14;
    look.outlineChosen = true;
    // The picker starts with the model's current draft icon; later changes reach it through
    // refresh().
    m_icons = new SymbolPickerView(QString(), ShowManagerModel::iconOptions(), m_model->draftIcon(),
        namedColor(NamedColor::accent), look, box);
    connect(m_icons, &SymbolPickerView::symbolChanged, m_model, &ShowManagerModel::setDraftIcon);
    column->addWidget(m_icons);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_save = prominentButton(QStringLiteral("Save as New Show"), box);
    m_update = borderedButton(QStringLiteral("Update Selected Show"), box);
    m_updateMetadata = borderedButton(QStringLiteral("Update Name/Icon Only"), box);
    // The clicks carry no checks of their own: refresh() enables each button from the model's
    // canSave() and canUpdate().
    connect(m_save, &QPushButton::clicked, m_model, &ShowManagerModel::saveAsNewShow);
    connect(m_update, &QPushButton::clicked, m_model, &ShowManagerModel::updateSelectedShow);
    connect(m_updateMetadata, &QPushButton::clicked, m_model, &ShowManagerModel::updateSelectedMetadata);
    buttons->addWidget(m_save);
    buttons->addWidget(m_update);
    buttons->addWidget(m_updateMetadata);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

QGroupBox* ShowManagerSheet::makeLoadBox()
{
    QVBoxLayout* column = nullptr;
    QGroupBox* box = groupBox(this, 12, &column);
    column->addWidget(TypeScale::label(QStringLiteral("Load Show"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), box));

    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    modeRow->addWidget(TypeScale::label(QStringLiteral("Load Mode"), TextStyle{12}, namedColor(NamedColor::primaryLabel), box));
    modeRow->addSpacing(10);
    auto* group = new QButtonGroup(box);
    // At most one segment is checked at a time. None is checked yet; the constructor's refresh()
    // checks the one for the model's mode.
    group->setExclusive(true);
    // The order here must match the numeric values of ShowLoadMode, starting at 0: the buttons are
    // appended in this order and later looked up by int(mode). Reordering one side alone would
    // highlight the wrong segment.
    const std::pair<ShowLoadMode, QString> modes[] = {{ShowLoadMode::replaceAll, QStringLiteral("Replace All")},
        {ShowLoadMode::appendToEnd, QStringLiteral("Append")},
        {ShowLoadMode::replaceQueuedKeepPlayed, QStringLiteral("Replace Queued")}};
    for (const auto& [mode, title] : modes) {
        auto* segment = new QPushButton(title, box);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                              " padding: 4px 14px; }"
                                              "QPushButton:checked { background: %4; color: white; }")
                                   .arg(styleSheetColor(namedColor(NamedColor::white, 0.06)), styleSheetColor(namedColor(NamedColor::primaryLabel)),
                                       styleSheetColor(namedColor(NamedColor::white, 0.12)), styleSheetColor(namedColor(NamedColor::accent, 0.8))));
        group->addButton(segment);
        // `clicked` is not emitted by setChecked(), so refresh() can check a segment without
        // setting the mode again. The `mode = mode` copy is there because C++17 does not let a
        // lambda capture a structured binding by name.
        connect(segment, &QPushButton::clicked, m_model, [this, mode = mode] { m_model->setLoadMode(mode); });
        modeRow->addWidget(segment);
        m_modeButtons.append(segment);
    }
    modeRow->addStretch(1);
    column->addLayout(modeRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_load = prominentButton(QStringLiteral("Load Selected Show"), box);
    m_delete = borderedButton(QStringLiteral("Delete Selected Show"), box, namedColor(NamedColor::red));
    connect(m_load, &QPushButton::clicked, m_model, &ShowManagerModel::loadSelectedShow);
    connect(m_delete, &QPushButton::clicked, m_model, &ShowManagerModel::deleteSelectedShow);
    buttons->addWidget(m_load);
    buttons->addWidget(m_delete);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return box;
}

// Keeps the box in m_summary because refresh() hides it as a whole, title included, when no show
// is selected.
QGroupBox* ShowManagerSheet::makeSummaryBox()
{
    QVBoxLayout* column = nullptr;
    m_summary = groupBox(this, 8, &column);
    column->addWidget(TypeScale::label(QStringLiteral("Selected Show Summary"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), m_summary));
    m_summaryText = TypeScale::label(QString(), TextStyle{13}, namedColor(NamedColor::secondaryLabel), m_summary);
    column->addWidget(m_summaryText);
    return m_summary;
}

// Spontaneous show events come from the window system, for example when a minimised window is
// restored, and must not start a load.
void ShowManagerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded && !event->spontaneous()) {
        // Set before the load, so a further show event raised while loading cannot start a second
        // one.
        m_loaded = true;
        m_model->loadShows();
    }
}

// Rebuilds the rows from the store. The row items are destroyed and the highlight goes with them,
// so the closing refresh() selects the row again from the ID that the model kept.
void ShowManagerSheet::refreshList()
{
    // Without this, clear() could report an empty selection and listSelectionChanged() would wipe
    // the model's selected ID before refresh() can restore it.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const SavedShowRecord& show : m_model->store().shows()) {
        // Passing the list as parent appends the item and gives the list ownership.
        auto* item = new QListWidgetItem(show.name, m_list);
        item->setData(kIdRole, show.id);
        item->setData(TwoLineRowDelegate::kSymbolRole, show.iconSymbol);
        item->setData(TwoLineRowDelegate::kSubtitleRole, QStringLiteral("%1 items").arg(show.items.size()));
        item->setToolTip(show.name);
    }
    m_count->setText(QString::number(m_model->store().shows().size()));
    refresh();
}

// Carries the operator's selection to the model as an ID, not a row number, so it survives a
// rebuild of the list. An empty selection becomes nullopt.
void ShowManagerSheet::listSelectionChanged()
{
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    m_model->setSelectedShowID(selected.isEmpty() ? std::nullopt : std::optional<QUuid>(selected.first()->data(kIdRole).toUuid()));
}

// Writes the model's state to the widgets and can be repeated at will, since it stores nothing
// itself. An ID with no matching row leaves the list without a highlight.
void ShowManagerSheet::refresh()
{
    const ShowManagerModel& model = *m_model;
    {
        // Keeps the selection changes below from reaching the model as operator clicks. When
        // called from refreshList() the list is already blocked, and this blocker puts back that
        // state on leaving the scope.
        const QSignalBlocker blocker(m_list);
        m_list->clearSelection();
        for (int row = 0; row < m_list->count(); ++row) {
            QListWidgetItem* item = m_list->item(row);
            if (model.selectedShowID() && item->data(kIdRole).toUuid() == *model.selectedShowID()) {
                item->setSelected(true);
                // Moves the keyboard position to the selected row; NoUpdate leaves the selection
                // as just set.
                m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
                break;
            }
        }
    }
    // setText() moves the cursor to the end, so an equal text is left alone; otherwise a refresh
    // during typing would disturb an edit in the middle of the name.
    if (m_name->text() != model.draftName()) {
        m_name->setText(model.draftName());
    }
    {
        // Stops the picker from reporting the model's own icon back as a new choice.
        const QSignalBlocker blocker(m_icons);
        m_icons->setSymbol(model.draftIcon());
    }
    // The device pixel ratio is passed so the 20-pixel symbol can be drawn sharply on high-density
    // screens.
    m_iconTile->setPixmap(SymbolIcons::pixmap(SymbolIcons::knownSymbolOrFallback(model.draftIcon()), QSize(20, 20),
        namedColor(NamedColor::accent), devicePixelRatioF()));

    m_save->setEnabled(model.canSave());
    m_update->setEnabled(model.canUpdate());
    m_updateMetadata->setEnabled(model.canUpdate());
    m_load->setEnabled(model.canUseSelectedShow());
    m_delete->setEnabled(model.canUseSelectedShow());
    // Checking one segment unchecks the others through the exclusive group. at() demands a valid
    // index, so each load mode needs its button.
    m_modeButtons.at(int(model.loadMode()))->setChecked(true);

    // Null when no show is selected; the pointer is used within this call and not kept.
    const SavedShowRecord* show = model.selectedShow();
    m_summary->setVisible(show != nullptr);
    if (show) {
        // The first arg() fills %1 with the count, then the two-text call fills %2 and %3
        // together, so a percent sign in one of those texts is not taken for a placeholder.
        m_summaryText->setText(QStringLiteral("Items: %1\nEstimated Duration: %2\nUpdated: %3")
                                   .arg(show->items.size())
                                   .arg(estimatedDurationText(show->items),
                                       QLocale().toString(show->updatedAt.toLocalTime(), QLocale::ShortFormat)));
    }
    m_feedback->setVisible(model.feedbackText().has_value());
    m_feedback->setText(model.feedbackText().value_or(QString()));
}

} // namespace kestovane
