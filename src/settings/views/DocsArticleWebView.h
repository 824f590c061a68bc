#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <optional>

namespace kestovane {

// One rendered documentation document, read-only. There is no web engine behind it: QTextBrowser
// has no script engine, so script elements and event attributes can do nothing, and neither the
// view nor its document loads any resource, so a document never reads a file, the network or a
// Qt resource (an image shows the toolkit's placeholder). A followed link is resolved against the base address and
// handed to openExternalAddress (web and mail addresses only) while the view stays on the
// document; an in-page "#name" link scrolls. The document is set again only when its text changes.
// Main thread only.
class DocsArticleWebView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit DocsArticleWebView(const QString& html, const std::optional<QUrl>& baseURL, QWidget* parent = nullptr);

    // Loads `html` with `baseURL` when the text differs from the last one loaded; else nothing.
    void updateDocument(const QString& html, const std::optional<QUrl>& baseURL);

    const QString& lastHTML() const { return m_lastHTML; }
    // How many times a document was set (for tests: the same text again sets none).
    int loadCount() const { return m_loadCount; }

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void loadDocument(const QString& html, const std::optional<QUrl>& baseURL);
    void followLink(const QUrl& link);

    QString m_lastHTML;
    std::optional<QUrl> m_baseURL;
    int m_loadCount = 0;
};

} // namespace kestovane
