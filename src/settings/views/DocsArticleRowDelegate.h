#pragma once

#include <QStyledItemDelegate>

class QListView;

namespace kestovane {

// Paints one row of the Help page's article list: the title (at most two lines) and, when the row
// has one, the summary (at most two lines), on a faint accent pill when the row is selected. Texts
// are drawn as plain text. Main thread only.
class DocsArticleRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DocsArticleRowDelegate(QListView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont titleFont();
    static QFont summaryFont();
    // The text broken into at most `maxLines` lines of `width`, the last one elided when it runs on.
    static QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines = 2);

private:
    int textWidth() const;

    QListView* m_view;
};

} // namespace kestovane
