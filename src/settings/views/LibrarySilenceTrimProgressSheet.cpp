/*
 * Builds the sheet's widget tree once, in the constructor, and afterwards only rewrites it from
 * the record passed to refresh. Each build method appends one section to a shared column and
 * stores the pointers that refresh writes through, so all of them must have run before the first
 * refresh. The skipped-file rows are the exception to this reuse: they are deleted and created
 * again on each refresh. Clicks, and Return while the Done button is visible, leave through the
 * two callbacks.
 */
#include "settings/views/LibrarySilenceTrimProgressSheet.h"

#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// Fixed width of the sheet; the 22-pixel margins on both sides leave 516 for the content.
constexpr int kSilenceTrimSheetWidth = 560;

// Hands back the same pointer with its own type, so a caller can style an ElidedLabel inline and
// still call setElideMode on the result.
template <typename Widget>
Widget* styled(Widget* widget, const TextStyle& style, NamedColor color)
{
    widget->setFont(TypeScale::font(style));
    TypeScale::setTextColor(widget, namedColor(color));
    return widget;
}

// The label starts without a parent and gets its owner from the layout it is added to. Callers
// that want digits, bold or a smaller size replace the font afterwards and keep the colour.
QLabel* caption(const QString& text = {}, NamedColor color = NamedColor::secondaryLabel)
{
    return TypeScale::label(text, TypeScale::caption, namedColor(color), nullptr);
}

// The symbol is drawn once in the colour given here; a symbol that must change later, like the
// header icon, is kept as a member and redrawn by refresh.
QLabel* silenceTrimSymbolLabel(const QString& symbol, int points, NamedColor color)
{
    auto* label = new QLabel;
    label->setPixmap(SymbolIcons::pixmap(symbol, QSize(points, points), namedColor(color)));
    return label;
}

// A caption with a leading symbol, as the timing row shows its two times.
QWidget* symbolCaption(const QString& symbol, QLabel* text)
{
    // Adding `text` to the layout makes this row its parent, while the caller keeps its pointer
    // and goes on changing the text.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(silenceTrimSymbolLabel(symbol, 11, NamedColor::secondaryLabel));
    layout->addWidget(text);
    return row;
}

// One skipped file as two lines, the title above the reason. The caller must put the result in a
// layout, since it has no parent yet.
QWidget* skippedEntry(const LibrarySilenceTrimSkippedDetail& detail)
{
    auto* entry = new QWidget;
    // Fixed vertically, so an entry keeps its hinted height when the list has room to spare.
    entry->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The id without braces serves as object name, which lets a single entry be found in the
    // widget tree.
    entry->setObjectName(detail.id.toString(QUuid::WithoutBraces));
    auto* layout = new QVBoxLayout(entry);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* title = styled(new ElidedLabel(detail.title), TypeScale::caption.weighted(QFont::DemiBold), NamedColor::primaryLabel);
    title->setElideMode(Qt::ElideMiddle);
    layout->addWidget(title);
    auto* reason = caption(detail.reason);
    reason->setFont(TypeScale::font(TypeScale::caption2));
    layout->addWidget(reason);
    return entry;
}

} // namespace

// Either callback may be empty; the button then does nothing. The order of the build calls is the
// order of the sections from top to bottom.
LibrarySilenceTrimProgressSheet::LibrarySilenceTrimProgressSheet(std::function<void()> onCancel, std::function<void()> onDone, QWidget* parent)
    : QDialog(parent)
    , m_onCancel(std::move(onCancel))
    , m_onDone(std::move(onDone))
{
    // Blocks the parent window but not unrelated ones. Qt applies a modality only if it is set
    // before the window is shown.
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSilenceTrimSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    buildHeader(column);
    m_progress = new QProgressBar;
    m_progress->setTextVisible(false);
    // A thousand steps draw tenths of a percent: 1 of 8 files gives 125. The range must not be 0
    // to 0, which Qt draws as a busy indicator.
    m_progress->setRange(0, 1000);
    column->addWidget(m_progress);
    buildCountsRow(column);
    buildStatusBox(column);
    buildTimingRow(column);
    buildSkippedFiles(column);
    buildButtonRow(column);
    // Must stay last, because refresh uses the pointers set by every builder above.
    refresh(LibrarySilenceTrimState{});
}

// The tile colour, the icon and the title text are left empty here, since they depend on whether
// the scan has finished; refresh fills them in.
void LibrarySilenceTrimProgressSheet::buildHeader(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_iconTile = new RoundedPanel(QColor(), 8);
    m_iconTile->setFixedSize(42, 42);
    auto* tileLayout = new QVBoxLayout(m_iconTile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new QLabel;
    m_icon->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(m_icon);
    row->addWidget(m_iconTile, 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = new QLabel;
    m_title->setTextFormat(Qt::PlainText);
    styled(m_title, TypeScale::title3.weighted(QFont::DemiBold), NamedColor::primaryLabel);
    titles->addWidget(m_title);
    auto* note = caption(QStringLiteral("Kestovane stores precise start and end trims. Your original audio files are not rewritten."));
    note->setWordWrap(true);
    titles->addWidget(note);
    row->addLayout(titles, 1);
    column->addLayout(row);
}

// The stretch pushes the phase to the right edge. The two labels that hold numbers take the digits
// variant of the caption font; the phase is plain words.
void LibrarySilenceTrimProgressSheet::buildCountsRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    m_counts = caption();
    m_workers = caption();
    m_phase = caption();
    m_counts->setFont(TypeScale::font(TypeScale::caption.digits()));
    m_workers->setFont(TypeScale::font(TypeScale::caption.digits()));
    row->addWidget(m_counts);
    row->addWidget(m_workers);
    row->addStretch(1);
    row->addWidget(m_phase);
    column->addLayout(row);
}

// One label serves both the current title and the final outcome. Eliding in the middle keeps the
// start and end of a long title readable.
void LibrarySilenceTrimProgressSheet::buildStatusBox(QVBoxLayout* column)
{
    auto* box = new RoundedPanel(namedColor(NamedColor::controlBackground), 8);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(10, 8, 10, 8);
    m_status = styled(new ElidedLabel, TypeScale::caption, NamedColor::secondaryLabel);
    m_status->setElideMode(Qt::ElideMiddle);
    layout->addWidget(m_status);
    column->addWidget(box);
}

void LibrarySilenceTrimProgressSheet::buildTimingRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_elapsed = caption();
    m_remaining = caption();
    m_elapsed->setFont(TypeScale::font(TypeScale::caption.digits()));
    m_remaining->setFont(TypeScale::font(TypeScale::caption.digits()));
    row->addWidget(symbolCaption(QStringLiteral("timer"), m_elapsed));
    row->addWidget(symbolCaption(QStringLiteral("hourglass"), m_remaining));
    row->addStretch(1);
    column->addLayout(row);
}

// Three levels matter to later code: m_skippedSection is what gets hidden, the panel fixes the
// height, and m_skippedList is the layout inside the scroll area that receives the entries.
void LibrarySilenceTrimProgressSheet::buildSkippedFiles(QVBoxLayout* column)
{
    m_skippedSection = new QWidget;
    auto* section = new QVBoxLayout(m_skippedSection);
    section->setContentsMargins(0, 0, 0, 0);
    section->setSpacing(8);
    section->addWidget(caption(QStringLiteral("Skipped Files"), NamedColor::primaryLabel));
    // Item 0 is the heading added just above, so nothing may be inserted before it.
    section->itemAt(0)->widget()->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold)));

    auto* panel = new RoundedPanel(namedColor(NamedColor::controlBackground), 8);
    // The fixed height, 132 inside the margins, means a longer list scrolls instead of growing the
    // sheet.
    panel->setFixedHeight(148);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_skippedList = new QVBoxLayout(content);
    m_skippedList->setContentsMargins(0, 0, 0, 0);
    m_skippedList->setSpacing(6);
    m_skippedList->setAlignment(Qt::AlignTop);
    scroll->setWidget(content);
    panelLayout->addWidget(scroll);
    section->addWidget(panel);
    column->addWidget(m_skippedSection);
}

// Both buttons exist from the start; refresh shows one of them, depending on isRunning.
void LibrarySilenceTrimProgressSheet::buildButtonRow(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    // Push buttons in a dialog are auto-default, so without this a focused Cancel would replace
    // Done as the default button.
    m_cancel->setAutoDefault(false);
    m_done = new QPushButton(QStringLiteral("Done"));
    m_done->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel) {
            m_onCancel();
        }
    });
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDone) {
            m_onDone();
        }
    });
    row->addWidget(m_cancel);
    row->addWidget(m_done);
    column->addLayout(row);
}

// Twelve applied and three failed give "12 updated, 3 skipped"; with no failures the second part
// is left out. An empty title during a run reads "Preparing...".
QString LibrarySilenceTrimProgressSheet::statusLine(const LibrarySilenceTrimState& state)
{
    if (state.isRunning) {
        return state.currentTitle.isEmpty() ? QStringLiteral("Preparing...") : state.currentTitle;
    }
    QString line = QString::number(state.appliedCount) + QStringLiteral(" updated");
    if (state.failedCount >= 1) {
        line += QStringLiteral(", ") + QString::number(state.failedCount) + QStringLiteral(" skipped");
    }
    return line;
}

// The cast comes before the division, so 3 of 4 gives 0.75 and not 0. The result is not clamped
// here: 5 of 4 gives 1.25, and refresh limits it for the bar.
double LibrarySilenceTrimProgressSheet::progressFraction(const LibrarySilenceTrimState& state)
{
    return state.total >= 1 ? double(state.completed) / double(state.total) : 0.0;
}

// Two flags steer the picture: didFinish selects tone, icon, title and skipped list, while
// isRunning selects phase, status, remaining time and button.
void LibrarySilenceTrimProgressSheet::refresh(const LibrarySilenceTrimState& state)
{
    const NamedColor tone = state.didFinish ? NamedColor::green : NamedColor::accent;
    m_iconTile->setFill(namedColor(tone, 0.12));
    m_icon->setPixmap(SymbolIcons::pixmap(state.didFinish ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("waveform.path.ecg"),
        QSize(28, 28), namedColor(tone), devicePixelRatioF()));
    m_title->setText(state.didFinish ? QStringLiteral("Silence scan complete") : QStringLiteral("Removing silence from audio"));

    // The bar shows what the record says, clamped only to what the bar can draw.
    m_progress->setValue(int(std::clamp(progressFraction(state), 0.0, 1.0) * m_progress->maximum()));
    m_counts->setText(QString::number(state.completed) + QStringLiteral(" of ") + QString::number(state.total));
    // Hidden at zero, so "0 workers" is never seen.
    m_workers->setVisible(state.workerCount >= 1);
    m_workers->setText(QString::number(state.workerCount) + QStringLiteral(" workers"));
    m_phase->setText(state.isRunning ? QStringLiteral("Scanning...") : QStringLiteral("Finished"));
    m_status->setText(statusLine(state));
    m_elapsed->setText(state.elapsedText());
    m_remaining->setText(state.isRunning ? state.remainingText() : QStringLiteral("Finished"));

    showSkippedFiles(state);
    m_cancel->setVisible(state.isRunning);
    m_done->setVisible(!state.isRunning);
    // Comes after all visibility changes so the new height takes them in; the width is fixed and
    // stays as it is.
    adjustSize();
}

void LibrarySilenceTrimProgressSheet::showSkippedFiles(const LibrarySilenceTrimState& state)
{
    // takeAt hands over the item and returns null once the layout is empty, which ends the loop.
    // Deleting an item does not delete its widget, so both are deleted.
    while (QLayoutItem* item = m_skippedList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Old rows are already gone here, so a new run starts with an empty, hidden list.
    const bool shown = state.didFinish && !state.skippedDetails.isEmpty();
    m_skippedSection->setVisible(shown);
    if (!shown) {
        return;
    }
    // With 13 skipped files, 10 are listed and the line below reads "+3 more"; with exactly 10
    // there is no such line.
    const qsizetype listed = std::min<qsizetype>(state.skippedDetails.size(), kMaxListedSkippedFiles);
    for (qsizetype i = 0; i < listed; ++i) {
        QWidget* entry = skippedEntry(state.skippedDetails[i]);
        m_skippedList->addWidget(entry);
        // A layout shows the widgets it is given on a visible sheet only later; the picture is
        // complete now.
        entry->show();
    }
    if (state.skippedDetails.size() > kMaxListedSkippedFiles) {
        auto* more = caption(QStringLiteral("+") + QString::number(state.skippedDetails.size() - kMaxListedSkippedFiles) + QStringLiteral(" more"));
        more->setObjectName(QStringLiteral("moreLine"));
        more->setFont(TypeScale::font(TypeScale::caption2));
        m_skippedList->addWidget(more);
        more->show();
    }
    // Computes the layout at once instead of waiting for the event loop's layout request.
    m_skippedList->activate();
}

void LibrarySilenceTrimProgressSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape would close the sheet behind the presenter's back; Return presses "Done" only.
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // click() takes the same path as the mouse, through m_onDone. Nothing touches the sheet
    // afterwards, as the callback is free to close it.
    if (isReturn && m_done->isVisible()) {
        m_done->click();
        return;
    }
    // During a run Done is hidden, so Return ends up here and is dropped before QDialog can handle
    // it.
    if (isReturn || event->key() == Qt::Key_Escape) {
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kestovane
