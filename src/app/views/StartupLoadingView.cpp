#include "app/views/StartupLoadingView.h"
#include "platform/views/TypeScale.h"

#include "app/StartupLoadingStages.h"
#include "app/views/AppBadge.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkerThreadPool.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressBar>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <utility>

namespace kestovane {
namespace {

// The glow drifts at most about 3 points a frame at 20 Hz, under its 70-point soft edge, and the
// spinner turns 12 degrees a frame at 30 Hz: more frames would look no different and only take
// the main thread from the import the view reports on.
constexpr double kDriftStepSeconds = 1.0 / 20.0;
constexpr double kSpinnerStepSeconds = 1.0 / 30.0;
const QPointF kGlowAtRest(-80, 90);
const QPointF kGlowPulsed(110, -70);
constexpr double kGlowDiameter = 440;
constexpr double kGlowBlur = 70;
const QColor kRed(0xFF, 0x3B, 0x30);

QColor white(double opacity)
{
    QColor color(Qt::white);
    color.setAlphaF(float(opacity));
    return color;
}

QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The application badge: a faint disc with the icon on it.
class Badge : public QWidget {
public:
    explicit Badge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(132, 132);
    }

protected:
    // The glow passes under the badge at every drift step: the disc and the icon are drawn once
    // (the icon's SVG is read and drawn only then) and copied after that.
    void paintEvent(QPaintEvent*) override
    {
        const qreal ratio = devicePixelRatioF();
        if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio) {
            m_picture = QPixmap(size() * ratio);
            m_picture.setDevicePixelRatio(ratio);
            m_picture.fill(Qt::transparent);
            QPainter painter(&m_picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(white(0.08), 1));
            painter.setBrush(white(0.06));
            painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
            QSvgRenderer(QString::fromLatin1(kIconRedResource)).render(&painter, QRectF(25, 25, 82, 82));
        }
        QPainter(this).drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
};

// The indeterminate indicator: a red arc that turns.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(36, 36);
    }
    ~Spinner() override { m_clock.cancel(m_turn); }

protected:
    // One turn a second, stepped on the Clock only while the spinner is on screen.
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        m_clock.cancel(m_turn);
        const double start = m_clock.monotonicSeconds();
        m_turn = m_clock.every(kSpinnerStepSeconds, [this, start] {
            m_angle = std::fmod((m_clock.monotonicSeconds() - start) * 360.0, 360.0);
            update();
        });
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        m_clock.cancel(m_turn);
        m_turn = kNoTimer;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(white(0.12), 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(kRed, 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, int(-m_angle * 16), 100 * 16);
    }

private:
    Clock& m_clock = Clock::shared();
    double m_angle = 0;
    TimerId m_turn = kNoTimer;
};

// One library's counter: its label in capitals above its value, on a faint rounded chip.
class Counter : public QWidget {
public:
    Counter(const QString& label, const QString& value, QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 12, 18, 12);
        layout->setSpacing(6);
        layout->addWidget(centred(TypeScale::label(label.toUpper(), TextStyle{11, QFont::Bold}, white(0.5), this)));
        layout->addWidget(centred(TypeScale::label(value, TextStyle{15, QFont::DemiBold}, white(1.0), this)));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(white(0.08), 1));
        painter.setBrush(white(0.08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
};

} // namespace

StartupLoadingView::StartupLoadingView(MusicLibraryManager& musicManager, ImagingManager& imagingManager, QWidget* parent)
    : QWidget(parent)
    , m_music(musicManager)
    , m_imaging(imagingManager)
    , m_glowOffset(kGlowAtRest)
{
    auto* content = new QVBoxLayout(this);
    content->setContentsMargins(40, 0, 40, 0);
    content->setSpacing(26);
    content->addStretch(1);
    content->addWidget(new Badge(this), 0, Qt::AlignHCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(10);
    titles->addWidget(centred(TypeScale::label(QStringLiteral("Loading Kestovane"), TextStyle{34, QFont::Bold}, white(1.0), this)));
    titles->addWidget(centred(TypeScale::label(QStringLiteral("Preparing Kestovane."), TextStyle{20, QFont::Medium}, white(0.72), this)));
    content->addLayout(titles);

    auto* progress = new QVBoxLayout;
    progress->setSpacing(12);
    m_progressBar = new QProgressBar(this);
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedSize(360, 8);
    m_progressBar->setStyleSheet(QStringLiteral(
        "QProgressBar { background: rgba(255,255,255,30); border: none; border-radius: 4px; }"
        "QProgressBar::chunk { background: #FF3B30; border-radius: 4px; }"));
    progress->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_spinner = new Spinner(this);
    progress->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_status = centred(TypeScale::label(QString(), TextStyle{15, QFont::DemiBold}, white(0.92), this));
    // A long file title must not widen the window.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progress->addWidget(m_status);
    m_counterRow = new QHBoxLayout;
    m_counterRow->setSpacing(14);
    progress->addLayout(m_counterRow);
    content->addLayout(progress);
    content->addStretch(1);

    for (auto signal : {&MusicLibraryManager::isImportingChanged, &MusicLibraryManager::importProgressChanged,
             &MusicLibraryManager::importCurrentChanged, &MusicLibraryManager::importTotalChanged,
             &MusicLibraryManager::importCurrentTitleChanged, &MusicLibraryManager::lastImportDuplicateCountChanged}) {
        connect(&m_music, signal, this, &StartupLoadingView::refresh);
    }
    for (auto signal : {&ImagingManager::isImportingChanged, &ImagingManager::importProgressChanged,
             &ImagingManager::importCurrentChanged, &ImagingManager::importTotalChanged,
             &ImagingManager::importCurrentTitleChanged}) {
        connect(&m_imaging, signal, this, &StartupLoadingView::refresh);
    }
    refresh();
}

StartupLoadingView::~StartupLoadingView()
{
    m_clock.cancel(m_driftTimer);
}

void StartupLoadingView::setGlowOffset(QPointF offset)
{
    // Only where the glow was and where it goes changes: the rest of the window keeps its pixels.
    const QRect before = glowArea(m_glowOffset);
    m_glowOffset = offset;
    update(QRegion(before) | glowArea(offset));
}

QRect StartupLoadingView::glowArea(QPointF offset) const
{
    const double outer = kGlowDiameter / 2 + kGlowBlur;
    const QPointF centre = QRectF(rect()).center() + offset;
    return QRectF(centre.x() - outer, centre.y() - outer, 2 * outer, 2 * outer).toAlignedRect();
}

QString StartupLoadingView::statusText() const
{
    return m_status->text();
}

QList<std::pair<QString, QString>> StartupLoadingView::counters() const
{
    return m_counters;
}

void StartupLoadingView::refresh()
{
    showStartupState(importStateOf(m_music), importStateOf(m_imaging), m_music.lastImportDuplicateCount());
}

void StartupLoadingView::showStartupState(const LibraryImportState& music, const LibraryImportState& imaging, qint64 duplicates)
{
    const std::optional<double> fraction = startupProgressFraction(music, imaging);
    m_progressBar->setVisible(fraction.has_value());
    m_spinner->setVisible(!fraction.has_value());
    if (fraction) {
        m_progressBar->setValue(int(std::clamp(*fraction, 0.0, 1.0) * 1000));
    }
    m_status->setText(startupStageText(music, imaging, duplicates));

    QList<std::pair<QString, QString>> counters{
        {QStringLiteral("Music"), libraryImportStatusText(music.isImporting, music.importCurrent, music.importTotal)},
        {QStringLiteral("Imaging"), libraryImportStatusText(imaging.isImporting, imaging.importCurrent, imaging.importTotal)},
    };
    if (duplicates >= 1) {
        counters.append({QStringLiteral("Duplicates"), QString::number(duplicates) + QStringLiteral(" removed")});
    }
    setCounters(counters);
}

void StartupLoadingView::setCounters(const QList<std::pair<QString, QString>>& counters)
{
    if (counters == m_counters) {
        return;
    }
    m_counters = counters;
    while (QLayoutItem* item = m_counterRow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_counterRow->addStretch(1);
    for (const auto& [label, value] : counters) {
        m_counterRow->addWidget(new Counter(label, value, this), 0, Qt::AlignVCenter);
    }
    m_counterRow->addStretch(1);
}

void StartupLoadingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_pulse = true;
    startPulse();
}

// A hidden view steps nothing: the drift starts again when the view shows again.
void StartupLoadingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock.cancel(m_driftTimer);
    m_driftTimer = kNoTimer;
}

void StartupLoadingView::startPulse()
{
    if (UserDefaults::standard().boolForKey(QStringLiteral("accessibilityReduceVisualMotion"))) {
        setGlowOffset(kGlowPulsed);
        return;
    }
    if (m_driftTimer != kNoTimer) {
        return;
    }
    m_driftStart = m_clock.monotonicSeconds();
    m_driftTimer = m_clock.every(kDriftStepSeconds, [this] { stepDrift(); });
}

// Out to the pulsed place and back, each leg eased in and out, for as long as the view shows.
void StartupLoadingView::stepDrift()
{
    const double elapsed = std::fmod(m_clock.monotonicSeconds() - m_driftStart, 2 * kDriftSeconds);
    const bool returning = elapsed >= kDriftSeconds;
    const double t = (elapsed - (returning ? kDriftSeconds : 0.0)) / kDriftSeconds;
    const double eased = t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
    const QPointF from = returning ? kGlowPulsed : kGlowAtRest;
    const QPointF to = returning ? kGlowAtRest : kGlowPulsed;
    setGlowOffset(from + (to - from) * eased);
}

void StartupLoadingView::paintEvent(QPaintEvent* event)
{
    takeLookDrawnAhead();
    const qreal ratio = devicePixelRatioF();
    if (m_backdrop.size() != size() * ratio) {
        QImage& backdrop = preparedLook().backdrop;
        const bool prepared = backdrop.size() == size() * ratio && backdrop.devicePixelRatio() == ratio;
        m_backdrop = QPixmap::fromImage(prepared ? std::exchange(backdrop, QImage()) : renderedBackdrop(size(), ratio));
    }
    if (m_glow.isNull() || m_glow.devicePixelRatio() != ratio) {
        QImage& glow = preparedLook().glow;
        const bool prepared = !glow.isNull() && glow.devicePixelRatio() == ratio;
        m_glow = QPixmap::fromImage(prepared ? std::exchange(glow, QImage()) : renderedGlow(ratio));
    }
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawPixmap(0, 0, m_backdrop);
    painter.drawPixmap(glowArea(m_glowOffset).topLeft(), m_glow);
}

StartupLoadingView::Look StartupLoadingView::drawLook(QSize size, qreal ratio)
{
    return {renderedBackdrop(size, ratio), renderedGlow(ratio)};
}

void StartupLoadingView::prepareLook(QSize size, qreal ratio)
{
    if (size.isEmpty()) {
        return;
    }
    lookDrawnAhead() = QtConcurrent::run(&workerThreadPool(), &StartupLoadingView::drawLook, size, ratio);
}

QFuture<StartupLoadingView::Look>& StartupLoadingView::lookDrawnAhead()
{
    static QFuture<Look> drawing;
    return drawing;
}

void StartupLoadingView::takeLookDrawnAhead()
{
    QFuture<Look>& drawing = lookDrawnAhead();
    if (!drawing.isValid()) {
        return;
    }
    // Waiting for a drawing the pool has not begun runs it here instead.
    preparedLook() = drawing.takeResult();
    // The pictures are then this view's alone: making them pictures on screen copies nothing.
    drawing = QFuture<Look>();
}

StartupLoadingView::Look& StartupLoadingView::preparedLook()
{
    static Look look;
    return look;
}

// The backdrop: the linear gradient, drawn once per size, in the format an opaque picture has on
// screen, so that making it a picture there copies nothing.
QImage StartupLoadingView::renderedBackdrop(QSize size, qreal ratio)
{
    QImage picture(size * ratio, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    const QRect area(QPoint(0, 0), size);
    QLinearGradient backdrop(area.topLeft(), area.bottomRight());
    backdrop.setColorAt(0, QColor::fromRgbF(0.05f, 0.06f, 0.08f));
    backdrop.setColorAt(0.5, QColor::fromRgbF(0.09f, 0.10f, 0.14f));
    backdrop.setColorAt(1, QColor::fromRgbF(0.16f, 0.05f, 0.06f));
    painter.fillRect(area, backdrop);
    return picture;
}

// The glow: a red disc at 18 % opacity whose edge is softened over the blur radius, drawn once
// and moved as a picture.
QImage StartupLoadingView::renderedGlow(qreal ratio)
{
    const double outer = kGlowDiameter / 2 + kGlowBlur;
    QImage picture(QSize(int(std::ceil(2 * outer)), int(std::ceil(2 * outer))) * ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(outer, outer);
    QRadialGradient glow(centre, outer);
    QColor red = kRed;
    red.setAlphaF(0.18f);
    QColor clear = kRed;
    clear.setAlphaF(0);
    glow.setColorAt(0, red);
    glow.setColorAt((kGlowDiameter / 2 - kGlowBlur) / outer, red);
    glow.setColorAt(1, clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, outer, outer);
    return picture;
}

} // namespace kestovane
