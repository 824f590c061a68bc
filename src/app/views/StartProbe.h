#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>

class QApplication;
class QSocketNotifier;
class QWidget;

namespace kestovane {

class EarlyDevelopmentNoticeView;

// Lets a program that launched the application time its start from outside, when the launching
// program asks for it through the environment variable KESTOVANE_START_PROBE (off when unset).
// It then:
// - writes one line on the standard error for each step it sees: "kestovane-probe: notice
//   painted", "kestovane-probe: loading painted", "kestovane-probe: rows painted" (the music
//   tab's rows first drawn in the shown studio) and "kestovane-probe: alert <title>" when an alert appears;
// - presses the notice's "Continue" as soon as the notice has been drawn, as the quickest
//   operator would;
// - answers each byte that comes on the standard input with the line "kestovane-probe: answer",
//   from the main thread's event loop, so that the launching program can tell how long the main
//   thread was held.
// Main thread only.
class StartProbe final : public QObject {
public:
    static constexpr char kVariable[] = "KESTOVANE_START_PROBE";

    // Installs a probe on the application when the variable is set, with the standard input and
    // error; nothing otherwise.
    static void installIfAsked(QApplication& application);

    // `questions` is the file the questions come on; `report` takes each line without its end.
    StartProbe(QApplication& application, int questions, std::function<void(const QByteArray&)> report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void answerWaitingQuestions();
    void noticeDrawn(EarlyDevelopmentNoticeView& notice);
    bool drawsShownRows(QWidget& widget) const;

    void report(const QByteArray& step) const;

    int m_questionsFile = -1;
    std::function<void(const QByteArray&)> m_report;
    QSocketNotifier* m_questions = nullptr;
    bool m_noticeSeen = false;
    bool m_loadingSeen = false;
    bool m_rowsSeen = false;
};

} // namespace kestovane
