#pragma once

#include "library/views/VoiceTrackLibraryModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QToolButton;

namespace kestovane {

class ArrowKeyInterceptor;
class ImagingPreviewStatusOverlay;
class SlideInReveal;
class SpaceKeyInterceptor;
class VoiceTrackCategoryEditorSheet;
class VoiceTrackCategorySidebarView;
class VoiceTrackEditorSheet;
class VoiceTrackTableModel;

// The Voice Tracks tab of the library pane: the category sidebar beside the take column (header
// with the tab's title and search, the take table, the preview strip). Keys: Up and Down move the
// focused take, Space previews, Ctrl+Return adds the selection to the end of the log. The tab is
// made each time the pane shows it; leaving it stops any preview.
class VoiceTrackLibraryView final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPreviewBadgeColorKey[] = "appearancePreviewBadgeColorHex";

    VoiceTrackLibraryView(VoiceTrackLibraryModel::Services services, std::optional<QString>* selectedCategory = nullptr,
        QWidget* parent = nullptr);
    ~VoiceTrackLibraryView() override;

    VoiceTrackLibraryModel& model() { return *m_model; }
    QSplitter* split() const { return m_split; }
    VoiceTrackCategorySidebarView* sidebar() const { return m_sidebar; }
    QTableView* table() const { return m_table; }
    VoiceTrackTableModel* tableModel() const { return m_tableModel; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearSearchButton() const { return m_clearSearch; }
    QLabel* headerTitleLabel() const { return m_headerTitle; }
    QLabel* headerCountLabel() const { return m_headerCount; }
    QLabel* headerIcon() const { return m_headerIcon; }
    ImagingPreviewStatusOverlay* previewStrip() const { return m_previewStrip; }
    VoiceTrackCategoryEditorSheet* categoryEditor() const;
    VoiceTrackEditorSheet* trackEditor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeTakeColumn();
    QWidget* makeHeader();
    QWidget* makeSearchRow(QWidget* parent);
    void makeTable();
    void installKeys();
    void syncHeader();
    void syncSearchField();
    void syncPreviewStrip();
    void openCategoryEditor();
    void openTrackEditor();
    bool filterTableEvent(QEvent* event);

    VoiceTrackLibraryModel* m_model = nullptr;
    QSplitter* m_split = nullptr;
    VoiceTrackCategorySidebarView* m_sidebar = nullptr;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerCount = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clearSearch = nullptr;
    QTableView* m_table = nullptr;
    VoiceTrackTableModel* m_tableModel = nullptr;
    QWidget* m_previewDivider = nullptr;
    ImagingPreviewStatusOverlay* m_previewStrip = nullptr;
    SlideInReveal* m_previewReveal = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    ArrowKeyInterceptor* m_arrows = nullptr;
    QPointer<VoiceTrackCategoryEditorSheet> m_categoryEditor;
    QPointer<VoiceTrackEditorSheet> m_trackEditor;
};

} // namespace kestovane
