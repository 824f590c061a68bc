#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QVBoxLayout;

namespace kestovane {

class ProductWebRequests;

// The About page's changelog: a "Version" picker over the window's changelog list (each option
// "version • date", its value the bare version), a divider, and the selected release's date and
// change lines. The built-in notes show until the published changelog replaces them. Every text
// is shown as typed: no markup is read. Main thread only.
class ChangelogCard final : public QWidget {
    Q_OBJECT
public:
    explicit ChangelogCard(ProductWebRequests& requests, QWidget* parent = nullptr);

    QComboBox* versionPicker() const { return m_picker; }
    // The date line of the selected release, or null when no release matches the selection.
    QLabel* dateLine() const { return m_date; }
    // The change lines shown, in order.
    QStringList shownChanges() const;

private:
    void render();

    ProductWebRequests& m_requests;
    QComboBox* m_picker = nullptr;
    QWidget* m_details = nullptr;
    QVBoxLayout* m_detailsLayout = nullptr;
    QLabel* m_date = nullptr;
};

} // namespace kestovane
