#pragma once

#include "imaging/ImagingFolderCategorySuggestion.h"

#include <QDialog>
#include <QList>

#include <functional>

class QPushButton;
class QScrollArea;

namespace kestovane {

// Offers the sub-folders of a newly added imaging folder as imaging categories: one row per
// suggestion (its name and audio file count), "Skip" (Escape) and "Use Categories" (Return).
// It keeps no state and never closes itself: whoever presents it closes it once an answer's
// action has run. Closing the window counts as "Skip".
class ImagingFolderCategorySuggestionSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kListMaximumHeight = 260;

    ImagingFolderCategorySuggestionSheet(QList<ImagingFolderCategorySuggestion> suggestions,
        std::function<void()> onUseCategories, std::function<void()> onSkipCategories, QWidget* parent = nullptr);

    QScrollArea* list() const { return m_list; }
    QPushButton* skipButton() const { return m_skipButton; }
    QPushButton* useButton() const { return m_useButton; }

    void accept() override;
    void reject() override;

private:
    QWidget* makeRow(const ImagingFolderCategorySuggestion& suggestion, QWidget* parent) const;

    std::function<void()> m_onUseCategories;
    std::function<void()> m_onSkipCategories;
    QScrollArea* m_list = nullptr;
    QPushButton* m_skipButton = nullptr;
    QPushButton* m_useButton = nullptr;
};

} // namespace kestovane
