#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestovane {

class ChangelogCard;
class ProductWebRequests;

// What the About page asks of the application's software-update controller.
struct AboutPageUpdates {
    std::function<bool()> canCheckForUpdates;
    std::function<void()> checkForUpdates;
};

// The About page: the application's badge, name, tagline and running version; a support card with
// links to the product's site (over https) and its guides, and "Check for Updates", enabled only
// while the update controller can check (read again at each show); then the changelog card. The
// page loads no web content: its links go to the browser. Main thread only.
class AboutPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kIconWhiteResource[] = ":/images/Icon_White.svg";
    static constexpr char kIconRedResource[] = ":/images/Icon_Red.svg";
    static constexpr char kPackagedUpdatesTip[] = "Updates come with the system's packages.";

    AboutPage(ProductWebRequests& requests, const QString& versionText, AboutPageUpdates updates, QWidget* parent = nullptr);

    QLabel* nameLabel() const { return m_name; }
    QLabel* taglineLabel() const { return m_tagline; }
    QLabel* versionLabel() const { return m_version; }
    QPushButton* siteLink() const { return m_siteLink; }
    QPushButton* documentationLink() const { return m_documentationLink; }
    QPushButton* checkForUpdatesButton() const { return m_checkForUpdates; }
    ChangelogCard* changelogCard() const { return m_changelog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeHeader(const QString& versionText);
    QWidget* makeSupportCard();
    void followUpdater();

    AboutPageUpdates m_updates;
    QLabel* m_name = nullptr;
    QLabel* m_tagline = nullptr;
    QLabel* m_version = nullptr;
    QPushButton* m_siteLink = nullptr;
    QPushButton* m_documentationLink = nullptr;
    QPushButton* m_checkForUpdates = nullptr;
    ChangelogCard* m_changelog = nullptr;
};

} // namespace kestovane
