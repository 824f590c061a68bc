#pragma once

#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kestovane {

class ProductWebRequests;

// The About page's changelog: a "Version" picker over the window's changelog list (each option
// "version • date", its value the bare version), a divider, and the selected release's date and
// change lines. The built-in notes show until the published changelog replaces them. Every text
// is shown as typed: no markup is read. The lines are made ten at a time: the first ten at once,
// each next ten when the space that stands for them comes into view. Main thread only.
class ChangelogCard final : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kRowsAtOnce = 10;
    static constexpr int kEstimatedRowHeight = 20;

    explicit ChangelogCard(ProductWebRequests& requests, QWidget* parent = nullptr);

    QComboBox* versionPicker() const { return m_picker; }
    // The date line of the selected release, or null when no release matches the selection.
    QLabel* dateLine() const { return m_date; }
    // The change lines made so far, in order.
    QStringList shownChanges() const;

private:
    void render();
    void makeMoreRows();

    ProductWebRequests& m_requests;
    QComboBox* m_picker = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
    QLabel* m_date = nullptr;
    QStringList m_shownChanges;
    qsizetype m_madeRows = 0;
    QWidget* m_unmadeRows = nullptr;
};

} // namespace kestovane
