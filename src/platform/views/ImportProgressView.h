#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace kestovane {

// Shown in place of a library tab while its library imports: what is happening, that it happens
// once, and how far it has come. Reads the library's progress; changes nothing.
class ImportProgressView : public QWidget {
    Q_OBJECT
public:
    struct Progress {
        double fraction = 0;
        qint64 current = 0;
        qint64 total = 0;
        QString status;
    };
    // What one library's import looks like and where its progress is read.
    struct Source {
        QString symbol;
        QString title;
        QString countUnit; // "songs"
        std::function<Progress()> read;
    };

    ImportProgressView(Source source, QWidget* parent);

    // "43%" for 0.426.
    static QString percentText(double progress);
    static QString countsText(qint64 current, qint64 total, const QString& unit = QStringLiteral("songs"));
    static QString remainingText(qint64 current, qint64 total);

    QString statusText() const;
    QString percentLabelText() const;
    QString countsLabelText() const;
    QString remainingLabelText() const;
    int progressBarValue() const;

    // Reads the progress again.
    void refresh();

protected:
    // Reads and follows the progress of a library that publishes its import as the music and
    // imaging libraries do.
    template <typename Library>
    void follow(Library* library)
    {
        m_source.read = [guarded = QPointer<Library>(library)] {
            if (!guarded) {
                return Progress{};
            }
            return Progress{guarded->importProgress(), guarded->importCurrent(), guarded->importTotal(),
                guarded->importCurrentTitle()};
        };
        if (library) {
            for (auto signal : {&Library::importProgressChanged, &Library::importTotalChanged,
                     &Library::importCurrentChanged, &Library::importCurrentTitleChanged}) {
                connect(library, signal, this, &ImportProgressView::refresh);
            }
        }
        refresh();
    }

    void resizeEvent(QResizeEvent* event) override;

private:
    Source m_source;
    QProgressBar* m_bar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_remaining = nullptr;
    QString m_fullStatus;
};

} // namespace kestovane
