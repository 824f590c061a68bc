#include "playout/PlayoutEngine.h"

namespace kestovane {

void PlayoutEngine::setLogWriter(LogWriter writer)
{
    m_logWriter = std::move(writer);
}

void PlayoutEngine::writeLog(const QList<PlayoutItem>& items)
{
    if (m_logWriter) {
        m_logWriter(items);
    }
}

void PlayoutEngine::saveLogNow()
{
    // A delayed save still waiting holds an older log than this one; writing it later would
    // put the older log back on disk.
    cancelTimer(m_deferredSaveTimer);
    m_deferredSaveItems.reset();
    writeLog(m_items);
}

void PlayoutEngine::scheduleLogSave(double delay)
{
    cancelTimer(m_deferredSaveTimer);
    m_deferredSaveItems = m_items;
    m_deferredSaveTimer = m_clock.after(
        delay,
        [this] {
            m_deferredSaveTimer = kNoTimer;
            if (auto items = std::exchange(m_deferredSaveItems, std::nullopt)) {
                writeLog(*items);
            }
        },
        this);
}

// Reading the log file back comes with the log's file format; until then the log starts empty.
void PlayoutEngine::loadLog()
{
}

// Reading the history file back comes with the history's file format; until then it starts
// empty.
void PlayoutEngine::loadPlayHistory()
{
}

} // namespace kestovane
