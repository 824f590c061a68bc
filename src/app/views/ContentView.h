#pragma once

#include "app/views/StudioWarmUp.h"

#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>


class QVBoxLayout;

namespace kestovane {

class KestovaneApp;
class HotspotsView;
class LibraryView;
class OnAirSafetyCenter;
class PlayoutLogView;
class StatisticsView;
class ToolbarView;

// The studio screen: the toolbar on top, then the on-air safety banner, the on-air strip and the
// microphone strip above a split of the log pane and the library column. The library column is a
// split of its own: the library pane over the hotspot wall, the border between them moved by the
// operator and remembered. The log sits on the left unless "appearancePlayoutLogSide" is exactly
// "right"; a change of the preference applies at once.
//
// Made whole by default. Made in passes, it makes its frame at once and then a pane a pass of the
// event loop (strips, log pane, library view, its pages, hotspot wall), so no pass holds the main
// thread long; until then the accessors of the panes not made yet give null.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLogPaneMinimumWidth = 420;
    static constexpr int kLogPaneMaximumWidth = 620;
    static constexpr int kLibraryColumnMinimumWidth = 500;
    // Below this height the studio is compact: its strips, the library's bars and its song rows
    // take less room, so a laptop screen keeps whole song rows above the pads.
    static constexpr int kCompactBelowHeight = 800;
    // The song rows the library keeps above the hotspot wall until the operator moves the border.
    static constexpr double kLibraryRowsByDefault = 5.5;
    // The hotspot wall's height (pixels) as the operator left the border; absent until moved.
    static inline const QString kHotspotWallHeightKey = QStringLiteral("studioHotspotWallHeight");
    // From the first show to the safety centre's watch of the program mix: within the hand-over's
    // fade, after the studio's first drawing, whose turn it would otherwise lengthen.
    static constexpr double kWatchAfterShowSeconds = 0.2;

    enum class Making { whole, inPasses };

    explicit ContentView(KestovaneApp& app, QWidget* parent = nullptr, Making making = Making::whole);

    // True when the preference puts the log pane second: exactly "right".
    static bool logPaneIsSecond(const QString& side);

    ToolbarView* toolbar() const { return m_toolbar; }
    QSplitter* split() const { return m_split; }
    PlayoutLogView* logPane() const { return m_logPane; }
    QWidget* libraryColumn() const { return m_libraryColumn; }
    // The library column's split of the library pane over the hotspot wall.
    QSplitter* librarySplit() const { return m_libraryColumn; }
    LibraryView* libraryView() const { return m_libraryView; }
    // The hotspot wall below the library pane.
    HotspotsView* hotspotsView() const { return m_hotspots; }
    // The least the hotspot wall is given: one whole row of its pads; it scrolls to the others.
    int hotspotWallLeastHeight() const;
    bool isCompact() const { return m_compact; }
    QWidget* safetyBannerSlot() const { return m_safetyBanner; }
    QWidget* microphoneStripSlot() const { return m_microphoneStrip; }
    // The one safety centre of the window; it starts watching the program mix when first shown.
    OnAirSafetyCenter& safetyCenter() const { return *m_safetyCenter; }
    // The statistics sheet while it is open.
    StatisticsView* statisticsSheet() const;

    // Every pane is made.
    bool isWhole() const;
    // Runs `then` once every pane is made: at once when they are, else a pass after the last.
    void whenWhole(std::function<void()> then);
    // Makes the panes not made yet at once, then runs what waits for them.
    void finishMaking();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<StudioWarmUp::Step> makingSteps();
    void makeStrips();
    void makeLogPane();
    void makeLibraryView();
    void makeHotspotWall();
    void followPreferences();
    void placeDivider();
    void openStatistics();
    void applyLogSide();
    void applySlots();
    QWidget* makeHotspotScroller(QWidget* column);
    void followHotspotWall();
    void holdLibraryLeastHeight();
    void placeLibrarySplit();
    int libraryHeightFor(double rows) const;
    void applyCompact();

    KestovaneApp& m_app;
    std::shared_ptr<OnAirSafetyCenter> m_safetyCenter;
    QVBoxLayout* m_studio = nullptr;
    StudioWarmUp* m_making = nullptr;
    ToolbarView* m_toolbar = nullptr;
    QWidget* m_safetyBanner = nullptr;
    QWidget* m_onAirStrip = nullptr;
    QWidget* m_microphoneStrip = nullptr;
    QSplitter* m_split = nullptr;
    PlayoutLogView* m_logPane = nullptr;
    QSplitter* m_libraryColumn = nullptr;
    LibraryView* m_libraryView = nullptr;
    HotspotsView* m_hotspots = nullptr;
    QScrollArea* m_hotspotScroller = nullptr;
    QPointer<StatisticsView> m_statistics;
    bool m_placedDivider = false;
    bool m_heldLibraryLeastHeight = false;
    bool m_compact = false;
};

} // namespace kestovane
