#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kestovane {

class ProductWebRequests;
class WrappingTextLabel;

// The About page's changelog: a "Version" picker over the window's changelog list (each option
// "version • date", its value the bare version), a divider, and the selected release's date and
// change lines. The built-in notes show until the published changelog replaces them. Every text
// is shown as typed: no markup is read. The lines are made ten at a time: the first ten at once,
// each next ten when the space that stands for them comes into view.
//
// What the card lays out is bounded, whatever the web service answered: a change line longer than
// kLongestShownChange characters, and a version or date longer than kLongestShownLabel, is cut
// with an ellipsis, and a "Show All" link beside it opens the whole text in a sheet. So an answer
// of any shape up to its size cap shows at once. Main thread only.
class ChangelogCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kRowsAtOnce = 10;
    static constexpr int kEstimatedRowHeight = 20;
    static constexpr qsizetype kLongestShownChange = 2000;
    static constexpr qsizetype kLongestShownLabel = 100;
    static constexpr int kWidestPicker = 420;

    explicit ChangelogCard(ProductWebRequests& requests, QWidget* parent = nullptr);

    QComboBox* versionPicker() const { return m_picker; }
    // The date line of the selected release, or null when no release matches the selection.
    WrappingTextLabel* dateLine() const { return m_date; }
    // The change lines made so far, in order, as shown (cut ones with their ellipsis).
    QStringList shownChanges() const;
    // The sheet that shows a whole text, while one is open.
    QDialog* fullTextSheet() const { return m_sheet; }

private:
    void render();
    void makeMoreRows();
    void showWholeText(const QString& title, const QString& text);

    ProductWebRequests& m_requests;
    QComboBox* m_picker = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
    WrappingTextLabel* m_date = nullptr;
    QStringList m_shownChanges;
    qsizetype m_madeRows = 0;
    QWidget* m_unmadeRows = nullptr;
    QPointer<QDialog> m_sheet;
};

} // namespace kestovane
