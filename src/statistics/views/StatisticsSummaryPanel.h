#pragma once

#include "statistics/StatisticsModel.h"

#include <QWidget>

class QLabel;

namespace kestovane {

class WrappingTextLabel;

// The panel at the top of the statistics sheet: the rotation balance with its caption, the song
// and imaging split with its bar, and the busy hour over the number of logged plays. Its tint
// follows the rotation colour.
class StatisticsSummaryPanel final : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsSummaryPanel(QWidget* parent = nullptr);

    void render(const StatisticsModel& model);

    QLabel* rotationLabel() const { return m_rotation; }
    WrappingTextLabel* captionLabel() const { return m_caption; }
    QLabel* splitLabel() const { return m_split; }
    QLabel* busyHourLabel() const { return m_busyHour; }
    QLabel* loggedPlaysLabel() const { return m_loggedPlays; }
    // The width of the song part of the split bar as drawn.
    double splitFillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class SplitBar;
    class Dot;

    QWidget* makeSummaryBlock();
    // A trailing-aligned column: a small heading, the figure, and `footer` under it.
    QWidget* makeFigureBlock(const QString& heading, QLabel*& figure, QWidget* footer);
    QWidget* makeSplitBlock();
    QWidget* makeBusyHourBlock();

    QColor m_tint;
    QLabel* m_heading = nullptr;
    Dot* m_dot = nullptr;
    QLabel* m_rotation = nullptr;
    WrappingTextLabel* m_caption = nullptr;
    QLabel* m_split = nullptr;
    SplitBar* m_splitBar = nullptr;
    QLabel* m_busyHour = nullptr;
    QLabel* m_loggedPlays = nullptr;
};

} // namespace kestovane
