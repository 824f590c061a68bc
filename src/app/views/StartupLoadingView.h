#pragma once

#include "app/StartupLoadingStages.h"
#include "platform/foundation/Clock.h"

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// Fills the main window while the start-up sequence runs: a dark backdrop with a slowly drifting
// red glow, the badge, the titles, the import progress (a bar while an import reports progress,
// a spinner otherwise), the stage line and one counter per library, plus the removed duplicates.
// It follows the managers' import state as it changes. The glow keeps still while
// "accessibilityReduceVisualMotion" is on.
class StartupLoadingView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QPointF glowOffset READ glowOffset WRITE setGlowOffset)
public:
    static constexpr double kDriftSeconds = 2.8;

    StartupLoadingView(MusicLibraryManager& musicManager, ImagingManager& imagingManager, QWidget* parent = nullptr);
    ~StartupLoadingView() override;

    // Shows this state; the view calls it whenever the managers' import state changes.
    void showStartupState(const LibraryImportState& music, const LibraryImportState& imaging, qint64 duplicateCount);

    QPointF glowOffset() const { return m_glowOffset; }
    void setGlowOffset(QPointF offset);
    // Where the glow lies with its centre moved by `offset` from the view's centre.
    QRect glowArea(QPointF offset) const;
    bool pulse() const { return m_pulse; }

    // Starts drawing the backdrop and the glow for a view of `size` on a worker, ahead of its first
    // frame (while the notice is up), so that frame only copies them. The backdrop fills the
    // window; drawing it on the main thread held it longer than any other step of the start. The
    // first frame waits for the rest of the drawing, or draws them itself where the worker has not
    // begun. Main thread only.
    static void prepareLook(QSize size, qreal ratio);

    // For checks of what the view shows.
    QProgressBar* progressBar() const { return m_progressBar; }
    QWidget* spinner() const { return m_spinner; }
    QString statusText() const;
    // Label and value of each counter, in order.
    QList<std::pair<QString, QString>> counters() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void startPulse();
    void stepDrift();
    void setCounters(const QList<std::pair<QString, QString>>& counters);
    struct Look {
        QImage backdrop;
        QImage glow;
    };
    // Any thread: pictures in memory, no object of the window system.
    static Look drawLook(QSize size, qreal ratio);
    static QImage renderedBackdrop(QSize size, qreal ratio);
    static QImage renderedGlow(qreal ratio);
    static QFuture<Look>& lookDrawnAhead();
    // Takes the look drawn ahead, once, into the prepared look.
    static void takeLookDrawnAhead();
    // Kept as images: they may outlive the application object when no loading view comes. Each
    // picture is taken by the first view of its size and ratio.
    static Look& preparedLook();

    MusicLibraryManager& m_music;
    ImagingManager& m_imaging;
    QPointF m_glowOffset;
    bool m_pulse = false;
    // The drift steps on the Clock, from the moment it began.
    Clock& m_clock = Clock::shared();
    TimerId m_driftTimer = kNoTimer;
    double m_driftStart = 0;
    QProgressBar* m_progressBar = nullptr;
    QWidget* m_spinner = nullptr;
    QLabel* m_status = nullptr;
    QHBoxLayout* m_counterRow = nullptr;
    QList<std::pair<QString, QString>> m_counters;
    // Drawn once (the backdrop once per size): a frame only places the glow over the backdrop.
    QPixmap m_backdrop;
    QPixmap m_glow;
};

} // namespace kestovane
