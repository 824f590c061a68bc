#pragma once

#include "settings/DocsArticleListModel.h"
#include "settings/DocsDocumentCache.h"

#include <QWidget>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace kestovane {

class DocsArticleWebView;
class ProductWebRequests;
class SettingsWindowModel;

// The Help page: the published guides in a list beside the selected guide, rendered as a dark
// styled document that runs nothing and opens links only in the browser. It shows the window's
// documentation state; "Refresh" runs the frame's loadDocs. The page is not inside a scroll area:
// only the list and the document scroll. Main thread only.
class DocsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListMinimumWidth = 220;
    static constexpr int kListMaximumWidth = 260;

    DocsPage(ProductWebRequests& requests, SettingsWindowModel& frame, QWidget* parent = nullptr);

    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* openDocumentationButton() const { return m_openDocumentation; }
    QWidget* spinner() const;
    QLabel* errorLine() const { return m_error; }
    QListView* articleList() const { return m_list; }
    DocsArticleListModel& articleModel() { return m_model; }
    QLabel* listPlaceholder() const { return m_listPlaceholder; }
    QSplitter* splitter() const { return m_splitter; }
    // What the detail shows: the document, the loading row, or the placeholder.
    QWidget* currentContent() const;
    DocsArticleWebView* documentView() const { return m_document; }
    QWidget* loadingRow() const { return m_loadingRow; }
    QLabel* detailPlaceholder() const { return m_detailPlaceholder; }
    const DocsDocumentCache& documents() const { return m_documents; }

private:
    QWidget* makeHeader();
    QWidget* makeList();
    QWidget* makeDetail();
    QWidget* makeDetailHeader();
    void render();

    ProductWebRequests& m_requests;
    SettingsWindowModel& m_frame;
    DocsArticleListModel m_model;
    DocsDocumentCache m_documents;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_error = nullptr;
    QSplitter* m_splitter = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_listPlaceholder = nullptr;
    QWidget* m_listEmpty = nullptr;
    QPushButton* m_openDocumentation = nullptr;
    QStackedWidget* m_content = nullptr;
    DocsArticleWebView* m_document = nullptr;
    QWidget* m_loadingRow = nullptr;
    QLabel* m_detailPlaceholder = nullptr;
};

} // namespace kestovane
