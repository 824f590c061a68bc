#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace kestovane {

class MusicLibraryManager;

// Shown in place of the music tab while the library runs a full import: what is happening, that
// it happens once, and how far it has come. Reads the manager's progress; changes nothing.
class ImportProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit ImportProgressView(MusicLibraryManager* manager, QWidget* parent = nullptr);

    // "43%" for 0.426.
    static QString percentText(double progress);
    static QString countsText(qint64 current, qint64 total);
    static QString remainingText(qint64 current, qint64 total);

    QString statusText() const;
    QString percentLabelText() const;
    QString countsLabelText() const;
    QString remainingLabelText() const;
    int progressBarValue() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    QPointer<MusicLibraryManager> m_manager;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_remaining = nullptr;
    QString m_fullStatus;
};

} // namespace kestovane
