#pragma once

#include "maintenance/LibrarySilenceTrimState.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kestovane {

class ElidedLabel;
class RoundedPanel;

// The window-modal sheet that follows a silence-trim scan: progress, workers, the song being
// analysed and the times while it runs; the outcome and the skipped files once it finished. It is
// a picture of the record its presenter hands to `show`, keeps nothing of it and starts nothing:
// "Cancel" and "Done" only call the presenter's actions, which close the sheet.
class LibrarySilenceTrimProgressSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxListedSkippedFiles = 10;

    LibrarySilenceTrimProgressSheet(std::function<void()> onCancel, std::function<void()> onDone, QWidget* parent = nullptr);

    // Draws the sheet anew from `state`.
    void refresh(const LibrarySilenceTrimState& state);

    // The status line of the record: the current title while running, else the outcome.
    static QString statusLine(const LibrarySilenceTrimState& state);
    // completed / total, 0 for an empty run.
    static double progressFraction(const LibrarySilenceTrimState& state);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildCountsRow(QVBoxLayout* column);
    void buildStatusBox(QVBoxLayout* column);
    void buildTimingRow(QVBoxLayout* column);
    void buildSkippedFiles(QVBoxLayout* column);
    void buildButtonRow(QVBoxLayout* column);
    void showSkippedFiles(const LibrarySilenceTrimState& state);

    std::function<void()> m_onCancel;
    std::function<void()> m_onDone;
    QLabel* m_icon = nullptr;
    RoundedPanel* m_iconTile = nullptr;
    QLabel* m_title = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_workers = nullptr;
    QLabel* m_phase = nullptr;
    ElidedLabel* m_status = nullptr;
    QLabel* m_elapsed = nullptr;
    QLabel* m_remaining = nullptr;
    QWidget* m_skippedSection = nullptr;
    QVBoxLayout* m_skippedList = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_done = nullptr;
};

} // namespace kestovane
