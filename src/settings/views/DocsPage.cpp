/*
 * Builds a header, an error line and a splitter with the article list beside the document, then
 * fills them from the state held by ProductWebRequests. The builders run first, and only then is
 * docsChanged connected to render, which touches widgets from all of them. Picking a row only
 * writes the selected ID to the requests object; the widgets follow when render next runs. render
 * chooses one page in each of the two stacks and hands the shown article's document to the view.
 */
#include "settings/views/DocsPage.h"

#include "platform/foundation/ServiceBaseAddress.h"
#include "platform/views/Divider.h"
#include "platform/views/ExternalAddressOpener.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/DocsDocument.h"
#include "settings/ProductWebRequests.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/DocsArticleRowDelegate.h"
#include "settings/views/DocsArticleWebView.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// Painted behind the transparent document view: the view draws no gradients, so the document's
// own darkest tone stands in for them and its text colours keep their contrast.
const QColor kDocumentBackground(0x0e, 0x12, 0x20);

QProgressBar* smallSpinner()
{
    auto* spinner = new QProgressBar;
    // A range of 0 to 0 puts the bar in its busy state, which shows activity without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 6);
    spinner->setAccessibleName(QStringLiteral("Loading"));
    return spinner;
}

void fill(QWidget* widget, const QColor& color)
{
    // A plain child widget does not paint its window colour unless this is on. Children inherit
    // the palette, so those that fill themselves with the Window role take the colour too.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

QLabel* captionLine(const QString& text, NamedColor color)
{
    QLabel* label = TypeScale::label(text, TypeScale::caption, namedColor(color), nullptr);
    // Long text, such as an error message, grows downwards instead of forcing the page wider.
    label->setWordWrap(true);
    return label;
}

} // namespace

DocsPage::DocsPage(ProductWebRequests& requests, SettingsWindowModel& frame, QWidget* parent)
    : QWidget(parent)
    , m_requests(requests)
    , m_frame(frame)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    m_error = captionLine(QString(), NamedColor::red);
    m_error->setContentsMargins(24, 0, 24, 8);
    column->addWidget(m_error);
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(makeList());
    m_splitter->addWidget(makeDetail());
    // Only the detail side has a stretch factor, so it takes the extra width when the window
    // grows.
    m_splitter->setStretchFactor(1, 1);
    // QSplitter treats these sizes as relative weights when they do not add up to its real width,
    // so 600 is a starting share and not a fixed width.
    m_splitter->setSizes({kListMaximumWidth, 600});
    column->addWidget(m_splitter, 1);
    connect(&m_requests, &ProductWebRequests::docsChanged, this, &DocsPage::render);
    // The signal reports later changes only, so the state that already exists is shown by this
    // direct call.
    render();
}

QWidget* DocsPage::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 18, 24, 10);
    row->setSpacing(8);
    row->addWidget(SettingsRows::cardHeader(QStringLiteral("doc.text"), QStringLiteral("Documentation")));
    row->addStretch(1);
    m_spinner = smallSpinner();
    row->addWidget(m_spinner);
    m_refresh = new QPushButton(QStringLiteral("Refresh"));
    // The spinner is not touched here: render shows or hides it from docsLoading.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_frame.loadDocs(); });
    row->addWidget(m_refresh);
    return header;
}

QWidget* DocsPage::makeList()
{
    // Two pages share this stack, the list and a placeholder page, and render picks between them
    // by whether there are articles. The width limits sit on the stack, so they hold for both.
    m_listStack = new QStackedWidget;
    m_listStack->setMinimumWidth(kListMinimumWidth);
    m_listStack->setMaximumWidth(kListMaximumWidth);
    fill(m_listStack, namedColor(NamedColor::controlBackground));
    m_listStack->setContentsMargins(7, 7, 7, 7);

    m_list = new QListView;
    // The view does not own its model: m_model is a member of the page, and each render updates
    // that same object.
    m_list->setModel(&m_model);
    // setItemDelegate takes no ownership; the delegate is freed because its constructor makes the
    // list its parent.
    m_list->setItemDelegate(new DocsArticleRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The delegate reads this spacing back in its width calculation, so changing it also changes
    // where the row texts wrap.
    m_list->setSpacing(3);
    // Rows are laid out again when the view is resized, because their heights depend on the width
    // their text wraps to.
    m_list->setResizeMode(QListView::Adjust);
    // A permanent scroll bar keeps the viewport width steady; one that came and went would change
    // the wrapping and with it the row heights.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's own selection is off, as the highlighted row comes from the model, which gets the
    // selected ID in render.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setAccessibleName(QStringLiteral("Guides"));
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        m_requests.setSelectedDocsArticleID(index.data(DocsArticleListModel::idRole).toString());
    });
    // Activation covers the keyboard, while clicked covers the mouse. Where one gesture sends both
    // signals, the same ID is simply set twice.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        m_requests.setSelectedDocsArticleID(index.data(DocsArticleListModel::idRole).toString());
    });
    m_listStack->addWidget(m_list);

    m_listEmpty = new QWidget;
    auto* empty = new QVBoxLayout(m_listEmpty);
    empty->setContentsMargins(22, 18, 22, 10);
    m_listPlaceholder = captionLine(QStringLiteral("No documentation available yet."), NamedColor::secondaryLabel);
    empty->addWidget(m_listPlaceholder);
    empty->addStretch(1);
    m_listStack->addWidget(m_listEmpty);
    return m_listStack;
}

QWidget* DocsPage::makeDetailHeader()
{
    auto* header = new QWidget;
    fill(header, palette().color(QPalette::Window));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(SettingsRows::textLabel(QStringLiteral("Kestovane Help"), SettingsRows::fontOf(13, QFont::DemiBold),
        NamedColor::primaryLabel));
    titles->addWidget(TypeScale::secondaryLabel(QStringLiteral("Articles, setup guides, and the full manual."), TypeScale::caption, nullptr));
    row->addLayout(titles);
    row->addStretch(1);
    m_openDocumentation = new QPushButton(SymbolIcons::icon(QStringLiteral("safari"), namedColor(NamedColor::primaryLabel),
                                              QSize(14, 14)),
        QStringLiteral("Open Documentation"));
    connect(m_openDocumentation, &QPushButton::clicked, this,
        [] { openExternalAddress(addressUnder(productWebServiceBaseURL(), QStringLiteral("/docs"))); });
    row->addWidget(m_openDocumentation);
    return header;
}

QWidget* DocsPage::makeDetail()
{
    auto* detail = new QWidget;
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeDetailHeader());
    column->addWidget(makeDivider(nullptr));

    // The three pages of this stack are made once and kept; render only switches between them.
    m_content = new QStackedWidget;
    fill(m_content, kDocumentBackground);
    // The view draws no padding of the document's card: the margin stands in for it.
    m_content->setContentsMargins(24, 16, 8, 0);
    // This empty document already counts as a load, so loadCount is 1 before a guide is shown.
    m_document = new DocsArticleWebView(QString(), std::nullopt);
    m_content->addWidget(m_document);

    m_loadingRow = new QWidget;
    auto* loading = new QHBoxLayout(m_loadingRow);
    loading->setSpacing(8);
    loading->addStretch(1);
    loading->addWidget(smallSpinner());
    loading->addWidget(captionLine(QStringLiteral("Loading docs…"), NamedColor::secondaryLabel));
    loading->addStretch(1);
    m_content->addWidget(m_loadingRow);

    m_detailPlaceholder = captionLine(QStringLiteral("Select a guide to view documentation."), NamedColor::secondaryLabel);
    m_detailPlaceholder->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_detailPlaceholder);
    column->addWidget(m_content, 1);
    return detail;
}

QWidget* DocsPage::spinner() const
{
    // This body is here because the header only forward-declares QProgressBar, and the conversion
    // to QWidget* needs the full class.
    return m_spinner;
}

QWidget* DocsPage::currentContent() const
{
    return m_content->currentWidget();
}

void DocsPage::render()
{
    const QList<DocsArticle>& articles = m_requests.docsArticles();
    const bool loading = m_requests.docsLoading();
    m_spinner->setVisible(loading);
    m_error->setVisible(m_requests.docsErrorMessage().has_value());
    m_error->setText(m_requests.docsErrorMessage().value_or(QString()));

    // Articles and selected ID go in together, so the rows are painted from one consistent state.
    m_model.setArticles(articles, m_requests.selectedDocsArticleID());
    m_listStack->setCurrentWidget(articles.isEmpty() ? m_listEmpty : static_cast<QWidget*>(m_list));
    // While a first load is running, the placeholder page is shown without its text, so the page
    // does not say there are no guides before the answer is in.
    m_listPlaceholder->setVisible(articles.isEmpty() && !loading);

    m_documents.keepOnly(articles);
    // A guide that can be shown wins over the loading state: a refresh leaves it on screen and
    // only the header's spinner appears. The loading row and the placeholder are used when no
    // article comes back, for instance with an empty list.
    if (const std::optional<DocsArticle> shown = DocsDocument::selectedDocsArticle(articles, m_requests.selectedDocsArticleID())) {
        m_document->updateDocument(m_documents.documentFor(*shown), productWebServiceBaseURL());
        m_content->setCurrentWidget(m_document);
    } else {
        m_content->setCurrentWidget(loading ? m_loadingRow : static_cast<QWidget*>(m_detailPlaceholder));
    }
}

} // namespace kestovane
