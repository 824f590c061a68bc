#include "app/views/StartProbe.h"

#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/StartupLoadingView.h"
#include "library/views/MusicTabView.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTableView>

#include <unistd.h>

#include <cstdio>

namespace kestovane {

void StartProbe::installIfAsked(QApplication& application)
{
    if (!qEnvironmentVariableIsSet(kVariable)) {
        return;
    }
    new StartProbe(application, STDIN_FILENO, [](const QByteArray& line) {
        // One write per line, so that lines of other threads never cut into it.
        const QByteArray whole = line + '\n';
        std::fwrite(whole.constData(), 1, size_t(whole.size()), stderr);
        std::fflush(stderr);
    });
}

StartProbe::StartProbe(QApplication& application, int questions, std::function<void(const QByteArray&)> report)
    : QObject(&application)
    , m_questionsFile(questions)
    , m_report(std::move(report))
{
    application.installEventFilter(this);
    m_questions = new QSocketNotifier(m_questionsFile, QSocketNotifier::Read, this);
    connect(m_questions, &QSocketNotifier::activated, this, &StartProbe::answerWaitingQuestions);
}

void StartProbe::report(const QByteArray& step) const
{
    m_report(QByteArrayLiteral("kestovane-probe: ") + step);
}

void StartProbe::answerWaitingQuestions()
{
    char questions[64];
    const ssize_t count = ::read(m_questionsFile, questions, sizeof questions);
    if (count <= 0) {
        // The launching program closed its end: nothing more will come.
        m_questions->setEnabled(false);
        return;
    }
    for (ssize_t i = 0; i < count; ++i) {
        report("answer");
    }
}

bool StartProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
        auto& widget = static_cast<QWidget&>(*watched);
        if (auto* notice = qobject_cast<EarlyDevelopmentNoticeView*>(&widget); notice && !m_noticeSeen) {
            noticeDrawn(*notice);
        } else if (!m_loadingSeen && qobject_cast<StartupLoadingView*>(&widget)) {
            m_loadingSeen = true;
            report("loading painted");
        } else if (!m_rowsSeen && drawsShownRows(widget)) {
            m_rowsSeen = true;
            report("rows painted");
        }
    } else if (event->type() == QEvent::Show) {
        if (auto* alert = qobject_cast<QMessageBox*>(watched)) {
            report("alert " + alert->windowTitle().toUtf8());
        }
    }
    return QObject::eventFilter(watched, event);
}

void StartProbe::noticeDrawn(EarlyDevelopmentNoticeView& notice)
{
    m_noticeSeen = true;
    report("notice painted");
    // Pressed after this frame, as a click would come.
    QMetaObject::invokeMethod(notice.continueButton(), &QPushButton::click, Qt::QueuedConnection);
}

// The music tab's table drawing rows while the studio is the window's shown page. The studio's
// drawings behind the loading view are of a hidden page and do not count; the hand-over's first
// drawing of the shown studio does.
bool StartProbe::drawsShownRows(QWidget& widget) const
{
    auto* table = qobject_cast<QTableView*>(widget.parentWidget());
    if (!table || table->viewport() != &widget || !widget.isVisible()) {
        return false;
    }
    for (QWidget* above = table->parentWidget(); above; above = above->parentWidget()) {
        if (auto* tab = qobject_cast<MusicTabView*>(above)) {
            return tab->table() == table && table->model() && table->model()->rowCount() > 0;
        }
    }
    return false;
}

} // namespace kestovane
