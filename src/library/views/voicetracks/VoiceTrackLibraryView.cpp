/*
 * Builds the voice track tab and keeps it in step with a single VoiceTrackLibraryModel: a category
 * sidebar, a heading, a search row with the recorder beside it, and the table of takes. User input
 * goes from the widgets to the model; the model's signals come back to the sync methods, which
 * read the current state again and write it to their widgets. The make methods create the widgets
 * that the sync methods write to, so the constructor builds the layout first and syncs last. The
 * editors open when the model asks for them and hand their results back through callbacks.
 */
#include "library/views/voicetracks/VoiceTrackLibraryView.h"
#include "platform/foundation/CountedNoun.h"

#include "platform/views/ImagingPreviewStatusOverlay.h"
#include "library/views/voicetracks/VoiceTrackCategoryEditorSheet.h"
#include "library/views/voicetracks/VoiceTrackCategorySidebarView.h"
#include "library/views/voicetracks/VoiceTrackTableModel.h"
#include "library/views/voicetracks/VoiceTrackTakeRowDelegate.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/LibraryTabHeading.h"
#include "platform/views/ShownAsWritten.h"
#include "playout/DurationText.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/FocusChange.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ReservedWidth.h"
#include "platform/views/SearchFieldBox.h"
#include "platform/views/SelectedRowScroller.h"
#include "platform/views/SlideInReveal.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "recording/views/VoiceTrackEditorSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kCellMargin = 12;
constexpr int kColumnWidths[] = {300, 160, 90, 150};

} // namespace

VoiceTrackLibraryView::VoiceTrackLibraryView(VoiceTrackLibraryModel::Services services,
    std::optional<QString>* selectedCategory, QWidget* parent)
    : CategoryTabFrame({.sidebarWidth = 210, .styleColor = styleSheetColor}, parent)
    , m_model(new VoiceTrackLibraryModel(std::move(services), selectedCategory, this))
{
    // The model already exists here, which matters because the sidebar is built on a reference to
    // it.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeSplit(this, [this](QSplitter* split) {
        m_sidebar = new VoiceTrackCategorySidebarView(*m_model, split);
        return m_sidebar;
    }));
    // These callbacks forward the frame's actions to the model. They capture this, so they look up
    // m_model when they run.
    attach(*m_model, {.togglePreview = [this] { m_model->togglePreview(); },
                         .moveSelection = [this](int step) { m_model->moveSelection(step); },
                         .addSelection = [this] { m_model->addSelectionToLog(); },
                         .disappear = [this] { m_model->viewDidDisappear(); }});
    // Kept in a member so that starting a drag is separate from deciding when one starts. The drag
    // object takes over the mime data, which is why the unique_ptr is released, and exec returns
    // only when the drag has ended.
    m_runDrag = [](std::unique_ptr<QMimeData> data, QWidget* source) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    };

    // One model change often touches several widgets, so a signal may lead to more than one sync
    // method. As each of them works from the model's present state, running one twice does no
    // harm.
    connect(m_model, &VoiceTrackLibraryModel::filteredTracksChanged, this, &VoiceTrackLibraryView::syncHeader);
    connect(m_model, &VoiceTrackLibraryModel::libraryChanged, this, &VoiceTrackLibraryView::syncHeader);
    connect(m_model, &VoiceTrackLibraryModel::libraryChanged, this, &VoiceTrackLibraryView::syncPreviewStrip);
    connect(m_model, &VoiceTrackLibraryModel::selectedCategoryChanged, this, &VoiceTrackLibraryView::syncHeader);
    connect(m_model, &VoiceTrackLibraryModel::selectionChanged, this, &VoiceTrackLibraryView::syncPreviewStrip);
    connect(m_model, &VoiceTrackLibraryModel::selectionChanged, this, &VoiceTrackLibraryView::syncSelectionHeader);
    connect(m_model, &VoiceTrackLibraryModel::selectedCategoryChanged, this, &VoiceTrackLibraryView::syncSelectionHeader);
    connect(m_model, &VoiceTrackLibraryModel::libraryChanged, this, &VoiceTrackLibraryView::syncSelectionHeader);
    connect(m_model, &VoiceTrackLibraryModel::filteredTracksChanged, this, &VoiceTrackLibraryView::syncEmptyState);
    // The search text alone decides which empty page is shown, so that page must be chosen again
    // even if the list of takes stays the same.
    connect(m_model, &VoiceTrackLibraryModel::searchTextChanged, this, &VoiceTrackLibraryView::syncEmptyState);
    connect(m_model, &VoiceTrackLibraryModel::recorderStateChanged, this, &VoiceTrackLibraryView::syncRecorderBar);
    connect(m_model, &VoiceTrackLibraryModel::recordTitleChanged, this, &VoiceTrackLibraryView::syncRecorderBar);
    connect(m_model, &VoiceTrackLibraryModel::previewModeChanged, this, &VoiceTrackLibraryView::syncPreviewStrip);
    connect(m_model, &VoiceTrackLibraryModel::categoryEditorRequested, this, &VoiceTrackLibraryView::openCategoryEditor);
    connect(m_model, &VoiceTrackLibraryModel::trackEditorRequested, this, &VoiceTrackLibraryView::openTrackEditor);

    // The scroller asks for the row at the moment it needs it, and -1 stands for no selection. A
    // stored row would go stale when filtering moves the selected take.
    auto* scroller = new SelectedRowScroller(
        table(), [this] { return m_model->selectedID() ? m_model->filteredIndex(*m_model->selectedID()) : -1; }, this);
    // Queued: the table model takes the same signals and must have its rows first.
    connect(m_model, &VoiceTrackLibraryModel::selectionChanged, scroller, &SelectedRowScroller::selectionChanged,
        Qt::QueuedConnection);
    connect(m_model, &VoiceTrackLibraryModel::filteredTracksChanged, scroller, &SelectedRowScroller::rowsChanged,
        Qt::QueuedConnection);

    // The manager is optional, so without one there is nothing to report missing files and the
    // notice is set just by the call below.
    if (VoiceTrackManager* manager = m_model->manager()) {
        connect(manager, &VoiceTrackManager::missingItemsChanged, this, &VoiceTrackLibraryView::syncMissingNotice);
    }

    // Signals report later changes only, so the first state has to be written by hand. These calls
    // use the header, table and recorder widgets, and must stay after the code that builds them.
    syncHeader();
    syncMissingNotice();
    syncSearchField();
    syncPreviewStrip();
    syncRecorderBar();
    syncSelectionHeader();
    syncEmptyState();
}

VoiceTrackLibraryView::~VoiceTrackLibraryView()
{
    // A view destroyed while still on screen reports its disappearance here. The model is a child
    // object, deleted later by the base class destructor, so it can still be called at this point.
    if (isVisible()) {
        m_model->viewDidDisappear();
    }
}

QWidget* VoiceTrackLibraryView::makeHeader()
{
    const HeaderParts parts = makeHeaderFrame(12);
    QWidget* header = parts.header;
    QVBoxLayout* column = parts.column;
    // Beside the heading, what the recorder last said (a take cut by a lost microphone says why
    // here until the next Record); the recorder itself stands at the end of the search row, where
    // its title field, button and clock keep their room in a narrow library column.
    m_recorderStatus = new ElidedLabel(QString(), header);
    m_recorderStatus->setObjectName(QStringLiteral("recorderStatus"));
    m_recorderStatus->setLineCount(2);
    m_recorderStatus->setElideMode(Qt::ElideRight);
    m_recorderStatus->setFont(TypeScale::font(TypeScale::caption, m_recorderStatus->font()));
    TypeScale::setTextColor(m_recorderStatus, namedColor(NamedColor::secondaryLabel));
    // The ignored width keeps a long status text from widening the heading row. The label simply
    // takes the space left over, through its stretch of 1.
    m_recorderStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    parts.row->addWidget(m_recorderStatus, 1);
    holdHeadingTitle();
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    // Only the search box stretches; the recorder bar keeps the width it asks for.
    searchRow->addWidget(makeSearchRow(header), 1);
    searchRow->addWidget(makeRecorderBar(header));
    column->addLayout(searchRow);
    m_missingNotice = TypeScale::label(QString(), TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::orange), header);
    // The notice contains track titles, which must appear as typed and not be read as rich text.
    m_missingNotice->setTextFormat(Qt::PlainText);
    m_missingNotice->setWordWrap(true);
    column->addWidget(m_missingNotice);
    return header;
}

// "All Voice Tracks" stays whole in a narrow library column: the recorder's status gives way.
void VoiceTrackLibraryView::holdHeadingTitle()
{
    QLabel* title = heading()->titleLabel();
    // The minimum width is a pixel count taken from the title's current font, so it has to be
    // worked out again when the heading changes. compactChanged calls this method for that reason.
    title->setMinimumWidth(title->fontMetrics().horizontalAdvance(QStringLiteral("All Voice Tracks")) + 2);
}

void VoiceTrackLibraryView::compactChanged()
{
    holdHeadingTitle();
}

QWidget* VoiceTrackLibraryView::makeSearchRow(QWidget* parent)
{
    const SearchFieldBox search = makeSearch(parent, QStringLiteral("voiceTrackSearchBox"));
    QWidget* box = search.box;
    search.field->setPlaceholderText(QStringLiteral("Search voice tracks..."));
    m_clearSearch = new QToolButton(box);
    m_clearSearch->setAutoRaise(true);
    m_clearSearch->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), namedColor(NamedColor::secondaryLabel)));
    m_clearSearch->setToolTip(QStringLiteral("Clear Search"));
    m_clearSearch->setFixedSize(18, 18);
    m_clearSearch->setIconSize(QSize(14, 14));
    // Clears the text in the model and leaves the field alone here; syncSearchField is what copies
    // the model's text into the field and hides this button.
    connect(m_clearSearch, &QToolButton::clicked, this, [this] { m_model->setSearchText(QString()); });
    search.row->addWidget(m_clearSearch);
    return box;
}

QTableView* VoiceTrackLibraryView::makeTable()
{
    // Kept in a member because mouse handling and the row menu use it to turn a table row into a
    // track.
    m_tableModel = new VoiceTrackTableModel(*m_model, this);
    QTableView* table = makeItemTable(m_tableModel, new VoiceTrackTakeRowDelegate(this), VoiceTrackTakeRowDelegate::kRowHeight,
        {.background = styleSheetColor(namedColor(NamedColor::controlBackground, 0.72)),
            .text = styleSheetColor(namedColor(NamedColor::secondaryLabel)),
            .border = styleSheetColor(dividerColor())});
    return table;
}

QWidget* VoiceTrackLibraryView::makeRecorderBar(QWidget* parent)
{
    m_recorderBar = new QWidget(parent);
    auto* row = new QHBoxLayout(m_recorderBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_recordTitle = new QLineEdit(m_recorderBar);
    m_recordTitle->setPlaceholderText(QStringLiteral("VT title"));
    m_recordTitle->setMinimumWidth(84);
    m_recordTitle->setMaximumWidth(120);
    // This is one half of a two-way link; syncRecorderBar writes the model's title back. The
    // equality checks on both sides keep the two from calling each other without end.
    connect(m_recordTitle, &QLineEdit::textChanged, m_model, &VoiceTrackLibraryModel::setRecordTitle);
    row->addWidget(m_recordTitle);
    m_recordButton = new QPushButton(m_recorderBar);
    connect(m_recordButton, &QPushButton::clicked, m_model, &VoiceTrackLibraryModel::toggleRecording);
    row->addWidget(m_recordButton);
    m_elapsed = TypeScale::label(QString(), TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::red), m_recorderBar);
    // Digits of equal width keep the clock from shifting as it counts. The font has to be set
    // before the minimum width is measured further down, or the width would belong to another
    // font.
    QFont digits = TypeScale::fixedWidthFont();
    digits.setPixelSize(11);
    digits.setWeight(QFont::DemiBold);
    m_elapsed->setFont(digits);
    // The header's scan indicator at 65 %: an indeterminate bar while the take is filed.
    m_finalizing = new QProgressBar(m_recorderBar);
    m_finalizing->setRange(0, 0);
    m_finalizing->setTextVisible(false);
    m_finalizing->setFixedSize(31, 4);
    // The clock and the filing bar are never shown together: they share one place, kept while
    // both are hidden, so the Record button beside it stays where it was when a take starts or
    // ends and the clock reads whole.
    auto* status = new QGridLayout;
    status->setContentsMargins(0, 0, 0, 0);
    status->addWidget(m_elapsed, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    status->addWidget(m_finalizing, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addLayout(status);
    m_elapsed->setMinimumWidth(m_elapsed->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00")));
    ReservedWidth::keepWhenHidden(*m_elapsed);
    ReservedWidth::keepWhenHidden(*m_finalizing);
    return m_recorderBar;
}

void VoiceTrackLibraryView::syncRecorderBar()
{
    const bool recording = m_model->isRecording();
    m_recordButton->setText(recording ? QStringLiteral("Stop") : QStringLiteral("Record"));
    m_recordButton->setIcon(SymbolIcons::icon(recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle"),
        namedColor(NamedColor::white)));
    m_recordButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                                 "padding: 5px 12px; font-weight: 600; } QPushButton:disabled { background: %2; color: %3; }")
                                      .arg(styleSheetColor(namedColor(recording ? NamedColor::red : NamedColor::purple)),
                                          styleSheetColor(namedColor(NamedColor::gray, 0.35)),
                                          styleSheetColor(namedColor(NamedColor::secondaryLabel))));
    // Room is held for the longer of the two labels, so switching between Record and Stop does not
    // move the widgets beside the button.
    ReservedWidth::holdForTexts(*m_recordButton, {QStringLiteral("Stop"), QStringLiteral("Record")});
    // Record and Stop share this button, and the model answers for both: it allows a stop during
    // any take, but a start only when input, permission and recorder are ready.
    m_recordButton->setEnabled(m_model->canToggleRecording());
    VoiceTrackRecorder* recorder = m_model->recorder();
    m_elapsed->setVisible(recording);
    m_elapsed->setText(formatPlaybackTime(recorder ? recorder->recordingDuration() : 0));
    // Recording takes precedence, so the clock and the filing bar cannot both occupy their shared
    // cell.
    m_finalizing->setVisible(!recording && m_model->isFinalizing());
    m_recorderBar->setToolTip(recorder ? recorder->statusText() : QString());
    m_recorderStatus->setText(recorder ? recorder->statusText() : QString());
    // Writing only on a difference keeps the cursor in place while the user types, since setText
    // would move it to the end. When a take is stopped the model's title is empty and the field is
    // not, so it is cleared here.
    if (m_recordTitle->text() != m_model->recordTitle()) {
        m_recordTitle->setText(m_model->recordTitle());
    }
}

QWidget* VoiceTrackLibraryView::makeSelectionBar()
{
    // The callbacks read the selection when they are invoked and not when the bar is built, so one
    // bar serves every later selection.
    m_selectionHeader = makeSelectionBarFrame(QStringLiteral("voiceTrackSelectionHeader"), namedColor(NamedColor::purple),
        [this] { m_model->addSelectionToLog(); }, [this] { m_model->clearSelection(); },
        [this](QMenu& menu) { fillCategoryMenu(menu, m_model->selectedTracks()); });
    return m_selectionHeader.bar;
}

void VoiceTrackLibraryView::syncSelectionHeader()
{
    const QColor tint = m_model->selectedCategoryColor();
    // The background uses the category color at a tenth of full opacity, while the check mark
    // keeps the full color.
    QColor wash = tint;
    wash.setAlphaF(0.1f);
    syncSelectionBarFrame(
        m_selectionHeader, m_model->selectedIDs().size(), tint, styleSheetColor(wash), styleSheetColor(dividerColor()));
    // Drawn for the screen's pixel ratio, so that the 12 by 12 mark stays sharp on a high-density
    // display.
    m_selectionHeader.mark->setPixmap(
        SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(12, 12), tint, devicePixelRatioF()));
}

void VoiceTrackLibraryView::tableMade()
{
    // Narrower than the design's columns, the title takes what the others leave.
    QList<int> full;
    // The margin is added to each width: 300, 160, 90 and 150 become 312, 172, 102 and 162.
    for (const int width : kColumnWidths) {
        full.append(width + kCellMargin);
    }
    setColumnWidths(full, {0, 96, 64, 132});
    // Over the rows, below the column header: the table keeps its header while it is empty.
    m_emptyState = new QStackedWidget(table()->viewport());
    m_noMatches = new KestovaneContentUnavailableView(QStringLiteral("No Matching Voice Tracks"), QStringLiteral("magnifyingglass"),
        QStringLiteral("Try a different title or category."), m_emptyState);
    m_noTakes = new KestovaneContentUnavailableView(QStringLiteral("No Voice Tracks Yet"), QStringLiteral("mic.badge.plus"),
        QStringLiteral("Record your first take from the top-right recorder."), m_emptyState);
    m_emptyState->addWidget(m_noMatches);
    m_emptyState->addWidget(m_noTakes);
}

QString VoiceTrackLibraryView::emptyStateTitle() const
{
    // The cast holds because both pages added in tableMade are of this type. Adding a page of
    // another type would break it.
    return static_cast<KestovaneContentUnavailableView*>(m_emptyState->currentWidget())->title();
}

void VoiceTrackLibraryView::syncEmptyState()
{
    // The search text picks the page, and the filtered list decides whether it is visible at all.
    m_emptyState->setCurrentWidget(m_model->searchText().isEmpty() ? m_noTakes : m_noMatches);
    // The stack is a plain child of the viewport with no layout to size it, so it must be fitted
    // by hand, here and on each resize of the table.
    m_emptyState->setGeometry(table()->viewport()->rect());
    m_emptyState->setVisible(m_model->filteredTracks().isEmpty());
}

void VoiceTrackLibraryView::fillCategoryMenu(QMenu& menu, const QList<VoiceTrackItem>& tracks)
{
    // Cleared first, so the same menu can be filled again without repeating its entries and with
    // the category names as they now stand.
    menu.clear();
    // The actions hold their own copy of the tracks, so a choice applies to the takes the menu was
    // filled for, even if the selection changes meanwhile.
    menu.addAction(QStringLiteral("None"), this, [this, tracks] { m_model->assignCategory(std::nullopt, tracks); });
    if (VoiceTrackManager* manager = m_model->manager()) {
        for (const QString& name : manager->categoryNames()) {
            // The label is prepared for display, but the action passes on the name as stored,
            // which is what the manager has to match.
            menu.addAction(shownAsWritten(name), this, [this, name, tracks] { m_model->assignCategory(name, tracks); });
        }
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("New Category..."), m_model, &VoiceTrackLibraryModel::startNewCategory);
}

QMenu* VoiceTrackLibraryView::makeRowMenu(const VoiceTrackItem& track, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The targets are fixed when the menu is built. With three takes selected and the menu opened
    // on one of them, adding, categorising and deleting cover all three, while Preview still plays
    // the clicked one.
    const QList<VoiceTrackItem> targets = m_model->actionTargets(track);
    const bool several = targets.size() >= 2;
    const QColor symbolColor = namedColor(NamedColor::secondaryLabel);
    menu->addAction(SymbolIcons::icon(QStringLiteral("plus.circle"), symbolColor),
        several ? QStringLiteral("Add Selected to Playout Log") : QStringLiteral("Add to Playout Log"), this,
        [this, targets] { m_model->addTracksToLog(targets); });
    menu->addAction(SymbolIcons::icon(QStringLiteral("play.circle"), symbolColor), QStringLiteral("Preview"), this,
        [this, track] { m_model->previewTrack(track); });
    menu->addSeparator();
    // The editor works on one track, so the entry is left out when there are several targets.
    if (!several) {
        menu->addAction(SymbolIcons::icon(QStringLiteral("slider.horizontal.3"), symbolColor), QStringLiteral("Edit Voice Track"),
            this, [this, track] { m_model->beginEditingTrack(track); });
        menu->addSeparator();
    }
    fillCategoryMenu(*menu->addMenu(QStringLiteral("Category")), targets);
    menu->addSeparator();
    menu->addAction(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)),
        several ? QStringLiteral("Delete Selected") : QStringLiteral("Delete Voice Track"), this,
        [this, targets] { m_model->deleteTracks(targets); });
    return menu;
}

void VoiceTrackLibraryView::syncHeader()
{
    heading()->setContent(m_model->headerSymbol(), m_model->selectedCategoryColor(), m_model->headerTitle(),
        countedNoun(m_model->filteredTracks().size(), QStringLiteral("take"), QStringLiteral("takes")) + QStringLiteral(" ready"));
}

void VoiceTrackLibraryView::syncSearchField()
{
    // Rewriting identical text would throw the cursor to the end of the field on each keystroke,
    // so the field is touched only when the model holds something else, as after a clear.
    if (searchField()->text() != m_model->searchText()) {
        searchField()->setText(m_model->searchText());
    }
    m_clearSearch->setVisible(!m_model->searchText().isEmpty());
}

void VoiceTrackLibraryView::syncPreviewStrip()
{
    const std::optional<VoiceTrackItem> track = m_model->selectedTrack();
    ImagingPreviewStatusOverlay::Content content;
    content.icon = QStringLiteral("speaker.wave.3.fill");
    content.title = track ? track->title : QStringLiteral("Select a voice track");
    content.subtitle = track ? VoiceTrackLibraryModel::trackSummary(*track)
                             : QStringLiteral("Space previews, Ctrl+Enter adds to the log.");
    content.primaryLabel = QStringLiteral("Stop");
    content.primarySystemImage = QStringLiteral("stop.fill");
    // The second action needs a track, so it is disabled while the strip shows just the hint.
    content.secondaryEnabled = track.has_value();
    showPreviewContent(m_model->isPreviewMode(), std::move(content));
}

QLabel* VoiceTrackLibraryView::headerIcon() const
{
    return heading()->iconLabel();
}

VoiceTrackCategoryEditorSheet* VoiceTrackLibraryView::categoryEditor() const
{
    return m_categoryEditor;
}

VoiceTrackEditorSheet* VoiceTrackLibraryView::trackEditor() const
{
    return m_trackEditor;
}

void VoiceTrackLibraryView::openCategoryEditor()
{
    if (m_categoryEditor) {
        m_categoryEditor->close();
    }
    // The sheet works on the category stored in the model, which is new or existing depending on
    // which method asked for the editor. Its callback answers false only when the name is taken; a
    // saved category and a blank name both answer true.
    m_categoryEditor = new VoiceTrackCategoryEditorSheet(m_model->editingCategory(),
        [this](const VoiceTrackCategory& edited) {
            return m_model->saveCategory(edited) != VoiceTrackLibraryModel::SaveResult::nameTaken;
        },
        this);
    m_categoryEditor->setAttribute(Qt::WA_DeleteOnClose);
    m_categoryEditor->open();
}

void VoiceTrackLibraryView::openTrackEditor()
{
    const std::optional<VoiceTrackItem>& track = m_model->editingTrack();
    // The request may find no track set or no manager, and the sheet takes both by reference, so
    // neither may be absent.
    if (!track || !m_model->manager()) {
        return;
    }
    if (m_trackEditor) {
        m_trackEditor->close();
    }
    VoiceTrackEditorSheet::Services services{m_model->preview(), {}};
    m_trackEditor = new VoiceTrackEditorSheet(*m_model->manager(), *track, services,
        [this](const VoiceTrackItem& saved) { m_model->saveEditedTrack(saved); }, this);
    m_trackEditor->setAttribute(Qt::WA_DeleteOnClose);
    // The finished signal comes whether the sheet is accepted or dismissed, so the model leaves
    // its editing state in both cases.
    connect(m_trackEditor, &QDialog::finished, m_model, &VoiceTrackLibraryModel::endEditingTrack);
    m_trackEditor->open();
}

// Replaces the table's own handling of left clicks and adds hover and drag. Returning true
// consumes the event, while false lets the table go on with it. A press stores its position and
// track, later moves compare against them to detect a drag, and the release forgets the track.
bool VoiceTrackLibraryView::filterTableEvent(QEvent* event)
{
    const auto trackAt = [this](const QPoint& position) { return m_tableModel->trackAt(table()->indexAt(position).row()); };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons pass through untouched, so a right click leaves the selection alone here
        // and actionTargets can still see it.
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        m_model->focusTable();
        m_pressPosition = mouse->position().toPoint();
        // Over empty space indexAt gives row -1. When no track is found there, the selection stays
        // as it was and no drag can begin.
        m_pressedTrack = trackAt(m_pressPosition);
        if (m_pressedTrack) {
            // Ctrl acts as a plain click; only Shift extends.
            const bool shift = mouse->modifiers().testFlag(Qt::ShiftModifier)
                || QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
            m_model->selectTrack(m_pressedTrack->id, shift);
        }
        // The table takes no focus, so the tab itself does: the search field lets go, and the
        // tab's shortcut (Ctrl+Return) acts on the takes just clicked.
        setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_pressedTrack.reset();
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint position = mouse->position().toPoint();
        // One take at most is hovered: the one under the pointer, or none once the pointer is over
        // empty space.
        if (const std::optional<VoiceTrackItem> under = trackAt(position)) {
            m_model->updateHoveredTrack(under->id, true);
        } else if (const std::optional<QUuid> hovered = m_model->hoveredID()) {
            m_model->updateHoveredTrack(*hovered, false);
        }
        // The distance is the sum of the horizontal and vertical movement. With a start distance
        // of 10, moving 6 right and 4 down begins a drag, while 5 and 4 still counts as a click.
        if (m_pressedTrack && mouse->buttons().testFlag(Qt::LeftButton)
            && (position - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // The track is copied and the pressed state cleared before the drag runs, because the
            // drag has its own event loop. Otherwise a later move could start a second drag from
            // the same press.
            const VoiceTrackItem track = *m_pressedTrack;
            m_pressedTrack.reset();
            m_runDrag(m_model->makeDragMimeData(track), table());
        }
        return false;
    }
    case QEvent::Leave:
        // No more moves arrive once the pointer has left, so the hover mark has to be cleared
        // here.
        if (const std::optional<QUuid> hovered = m_model->hoveredID()) {
            m_model->updateHoveredTrack(*hovered, false);
        }
        return false;
    case QEvent::Resize:
        m_emptyState->setGeometry(table()->viewport()->rect());
        return false;
    default:
        return false;
    }
}

QMenu* VoiceTrackLibraryView::makeMenuForRow(int row)
{
    const std::optional<VoiceTrackItem> item = m_tableModel->trackAt(row);
    // A row without a track gives no menu, so callers must expect a null pointer.
    return item ? makeRowMenu(*item, this) : nullptr;
}

void VoiceTrackLibraryView::showEvent(QShowEvent* event)
{
    CategoryTabFrame::showEvent(event);
    // A folder that was unavailable at start may be back.
    if (VoiceTrackManager* manager = m_model->manager()) {
        manager->findReturnedTakes();
    }
}

void VoiceTrackLibraryView::syncMissingNotice()
{
    const VoiceTrackManager* manager = m_model->manager();
    const QList<VoiceTrackItem> missing = manager ? manager->missingItems() : QList<VoiceTrackItem>();
    QStringList titles;
    for (const VoiceTrackItem& take : missing) {
        titles.append(take.title);
    }
    // The first title is read only when there is exactly one. For two missing takes named A and B
    // the text ends in "2 voice tracks are missing their files: A, B". The count is filled in
    // before the titles, so a percent sign followed by a digit in a title is not taken for a
    // placeholder.
    m_missingNotice->setText(missing.size() == 1
            ? QStringLiteral("1 voice track is missing its file: %1").arg(titles.first())
            : QStringLiteral("%1 voice tracks are missing their files: %2").arg(missing.size()).arg(titles.join(QStringLiteral(", "))));
    // With nothing missing the text above still gets written, with a count of 0, but the label is
    // hidden.
    m_missingNotice->setVisible(!missing.isEmpty());
}

} // namespace kestovane
