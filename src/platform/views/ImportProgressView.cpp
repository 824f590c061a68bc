/*
 * Shows a centred column with a symbol, a title, a note, a progress bar and two rows of figures,
 * all filled by pulling from a reader function. refresh takes one snapshot from the source and
 * writes it to the bar and the labels, using the static text helpers for the figures. The full
 * status is kept apart from its label, because resizeEvent shortens it to the width at hand;
 * refresh calls that handler itself to show a new status. The widgets must exist before the first
 * refresh, which is why the constructor ends with it.
 */
#include "platform/views/ImportProgressView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {
namespace {

} // namespace

// A progress that is NaN or infinite reads as "0%". The value is not clamped here, so 1.2 gives
// "120%" while the bar stops at its end.
QString ImportProgressView::percentText(double progress)
{
    const double percent = std::isfinite(progress) ? progress * 100.0 : 0.0;
    return QString::asprintf("%.0f%%", percent);
}

// For 12, 340 and "songs" this gives "12 / 340 songs". The unit is substituted last, so a percent
// sign followed by a digit inside it is not taken for a placeholder.
QString ImportProgressView::countsText(qint64 current, qint64 total, const QString& unit)
{
    return QStringLiteral("%1 / %2 %3").arg(current).arg(total).arg(unit);
}

QString ImportProgressView::remainingText(qint64 current, qint64 total)
{
    return QStringLiteral("%1 remaining").arg(total - current);
}

ImportProgressView::ImportProgressView(Source source, QWidget* parent)
    : QWidget(parent)
    , m_source(std::move(source))
{
    // A plain child widget does not paint its palette's Window colour unless this is on; without
    // it the background set below would not show.
    setAutoFillBackground(true);
    QPalette surface = palette();
    surface.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    surface.setColor(QPalette::WindowText, namedColor(NamedColor::primaryLabel));
    setPalette(surface);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(24);
    // This stretch and the equal one at the end share the spare height and keep the column in the
    // middle.
    column->addStretch(1);

    auto* icon = new QLabel(this);
    icon->setPixmap(SymbolIcons::pixmap(m_source.symbol, QSize(48, 48), namedColor(NamedColor::accent),
        devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);

    auto* title = new QLabel(m_source.title, this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* subtitle = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), this);
    subtitle->setText(QStringLiteral("This only happens once. Subsequent launches will be instant."));
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPixelSize(13);
    subtitle->setFont(subtitleFont);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setContentsMargins(40, 0, 40, 0);
    column->addWidget(subtitle);

    auto* progress = new QWidget(this);
    progress->setMaximumWidth(400);
    auto* rows = new QVBoxLayout(progress);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    m_bar = new QProgressBar(progress);
    // A thousand steps let the bar move by tenths of a percent.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    // name() without a format drops the alpha, which loses nothing here because both colours are
    // opaque.
    m_bar->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                        "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                             .arg(namedColor(NamedColor::controlBackground).name(), namedColor(NamedColor::accent).name()));
    rows->addWidget(m_bar);
    auto* statusRow = new QHBoxLayout;
    m_status = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), progress);
    m_percent = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), progress);
    // The stretch gives the status all the width that the percentage leaves over.
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_percent);
    rows->addLayout(statusRow);
    auto* countRow = new QHBoxLayout;
    m_counts = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), progress);
    m_remaining = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), progress);
    countRow->addWidget(m_counts);
    countRow->addStretch(1);
    countRow->addWidget(m_remaining);
    rows->addLayout(countRow);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    // Together with the maximum above this fixes the block at 400 pixels. With centred alignment
    // alone the layout would give it only its size hint.
    progress->setMinimumWidth(400);
    column->addStretch(1);

    refresh();
}

void ImportProgressView::refresh()
{
    // Called once for each refresh, so that the bar and the labels describe the same snapshot.
    // Without a reader the zero defaults show: "0%" and "0 remaining".
    const Progress read = m_source.read ? m_source.read() : Progress{};
    const double progress = read.fraction;
    const qint64 current = read.current;
    const qint64 total = read.total;
    m_fullStatus = read.status;
    // The finite test has to come before the clamp, because NaN passes through std::clamp
    // unchanged and lround has no defined result for it. A fraction of 0.426 sets the bar to 426.
    m_bar->setValue(int(std::lround(std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0) * 1000)));
    m_percent->setText(percentText(progress));
    m_counts->setText(countsText(current, total, m_source.countUnit));
    m_remaining->setText(remainingText(current, total));
    // Null marks a call that is not a real resize: only the status is fitted again.
    resizeEvent(nullptr);
}

// Runs for Qt's resize events and, with null, for refresh; the base class is given real events
// only.
void ImportProgressView::resizeEvent(QResizeEvent* event)
{
    if (event) {
        QWidget::resizeEvent(event);
    }
    const int width = std::max(m_status->width(), 40);
    // Cuts from the full status each time, so widening the view brings text back. Cutting in the
    // middle keeps both the beginning and the end readable.
    m_status->setText(m_status->fontMetrics().elidedText(m_fullStatus, Qt::ElideMiddle, width));
}

// Returns the text as displayed, which may be shortened; the whole status stays in m_fullStatus.
QString ImportProgressView::statusText() const
{
    return m_status->text();
}

QString ImportProgressView::percentLabelText() const
{
    return m_percent->text();
}

QString ImportProgressView::countsLabelText() const
{
    return m_counts->text();
}

QString ImportProgressView::remainingLabelText() const
{
    return m_remaining->text();
}

// In steps from 0 to 1000, not in percent.
int ImportProgressView::progressBarValue() const
{
    return m_bar->value();
}

} // namespace kestovane
