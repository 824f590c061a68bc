/*
 * Shows HTML in a text browser that answers resource requests with nothing and sends clicked links
 * through its own handler. The constructor and updateDocument both remember the text and go
 * through loadDocument, which also stores the base address that followLink later resolves relative
 * links against. Zoom input is turned away before the base class sees it.
 */
#include "settings/views/DocsArticleWebView.h"

#include "platform/views/ExternalAddressOpener.h"

#include <QKeyEvent>
#include <QTextDocument>
#include <QWheelEvent>

namespace kestovane {
namespace {

// QTextDocument reads local files and Qt resources by itself when the view gives nothing; this
// document asks nobody and reads nothing.
class ResourcelessDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

bool isInPageLink(const QUrl& link)
{
    // True for a bare "#setup"; "guide#setup" also has a path and is opened as an address.
    return link.scheme().isEmpty() && link.host().isEmpty() && link.path().isEmpty() && link.hasFragment();
}

} // namespace

DocsArticleWebView::DocsArticleWebView(const QString& html, const std::optional<QUrl>& baseURL, QWidget* parent)
    : QTextBrowser(parent)
{
    // This comes before the first load because setHtml fills whichever document the view holds at
    // that moment. The view is the parent and deletes it.
    setDocument(new ResourcelessDocument(this));
    // With link opening off, a click only emits anchorClicked, and the view does not navigate by
    // itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The document paints its own background; the view paints none.
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("QTextBrowser { background: transparent; }"));
    connect(this, &QTextBrowser::anchorClicked, this, &DocsArticleWebView::followLink);
    m_lastHTML = html;
    loadDocument(html, baseURL);
}

void DocsArticleWebView::updateDocument(const QString& html, const std::optional<QUrl>& baseURL)
{
    // Returning early also keeps the reader's scroll position, which setting the HTML again would
    // lose.
    if (html == m_lastHTML) {
        return;
    }
    m_lastHTML = html;
    loadDocument(html, baseURL);
}

void DocsArticleWebView::loadDocument(const QString& html, const std::optional<QUrl>& baseURL)
{
    m_baseURL = baseURL;
    document()->setBaseUrl(baseURL.value_or(QUrl()));
    setHtml(html);
    ++m_loadCount;
}

QVariant DocsArticleWebView::loadResource(int, const QUrl&)
{
    return {};
}

void DocsArticleWebView::followLink(const QUrl& link)
{
    if (isInPageLink(link)) {
        scrollToAnchor(link.fragment());
        return;
    }
    // Without a base address the link is handed on as it stands, even when it is relative.
    const QUrl resolved = m_baseURL ? m_baseURL->resolved(link) : link;
    openExternalAddress(resolved, ExternalAddressKinds::webAndMail);
}

void DocsArticleWebView::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::ZoomIn) || event->matches(QKeySequence::ZoomOut)) {
        // An ignored key event goes on to the parent widget, so the shortcut is not swallowed
        // here.
        event->ignore();
        return;
    }
    QTextBrowser::keyPressEvent(event);
}

void DocsArticleWebView::wheelEvent(QWheelEvent* event)
{
    // A read-only text view zooms its text on Ctrl with the wheel, so this check has to come
    // before the base class call.
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore(); // no magnification
        return;
    }
    QTextBrowser::wheelEvent(event);
}

} // namespace kestovane
