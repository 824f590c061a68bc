// The About page with its changelog card, offscreen with the dark look, against the local server:
// the version line, the update button and the updater, the links, the published changelog that
// replaces the built-in notes, centring at two widths, and screenshots.

#include "../../settings/WebRequestsFixture.h"
#include "Screenshot.h"

#include "platform/views/ExternalAddressOpener.h"
#include "platform/views/WrappingTextLabel.h"
#include "settings/ChangelogEntry.h"
#include "settings/views/AboutPage.h"
#include "settings/views/ChangelogCard.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace kestovane::test {
namespace {

class AboutPageTest : public WebRequestsFixture {
protected:
    // The handler collects the addresses in a list instead of letting them open. It captures this
    // fixture, so the destructor has to take it out again before the object is gone.
    AboutPageTest() { setExternalAddressHandlerForTests([this](const QUrl& url) { opened.append(url); }); }
    ~AboutPageTest() override { setExternalAddressHandlerForTests({}); }

    std::unique_ptr<AboutPage> makePage(int width = 720)
    {
        // Both callbacks read the fixture's members when they are called, so a test can change
        // canCheck after the page is built.
        auto page = std::make_unique<AboutPage>(*requests, QStringLiteral("Version 1.2.6 (42)"),
            AboutPageUpdates{[this] { return canCheck; }, [this] { ++checks; }});
        page->resize(width, 900);
        page->show();
        processEvents();
        return page;
    }
    // Goes to another section first, so that About is newly selected even if it was already the
    // current one.
    void visitAbout()
    {
        frame->selectSection(SettingsSection::general);
        frame->selectSection(SettingsSection::about);
    }
    QStringList pickerValues(const ChangelogCard& card) const
    {
        QStringList values;
        for (int i = 0; i < card.versionPicker()->count(); ++i) {
            // Reads the item data, which holds the bare version, and not the text, which also
            // carries the date.
            values.append(card.versionPicker()->itemData(i).toString());
        }
        return values;
    }

    bool canCheck = false;
    int checks = 0;
    QList<QUrl> opened;
};

TEST_F(AboutPageTest, TheChangelogCardFromBuiltInNotesToThePublishedList)
{
    auto page = makePage();
    ChangelogCard& card = *page->changelogCard();
    QComboBox& picker = *card.versionPicker();
    EXPECT_EQ(pickerValues(card), (QStringList{"1.2.6", "1.2.5", "0.1.0"})) << "offline: the built-in notes";
    EXPECT_EQ(picker.itemText(1), QStringLiteral("1.2.5 • May 28, 2026"));
    EXPECT_EQ(picker.currentData().toString(), QStringLiteral("1.2.6")) << "the picker's value is the bare version";
    EXPECT_EQ(card.dateLine()->text(), QStringLiteral("Current Build"));
    EXPECT_EQ(card.shownChanges(), QStringList{"Faster log loading"});

    picker.setCurrentIndex(2);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex(), so
    // the test emits it itself to stand for the pick.
    emit picker.activated(2);
    EXPECT_EQ(requests->selectedChangelogVersion(), QStringLiteral("0.1.0"));

    // The pick made above, 0.1.0, is not in this published list, so the selection falls to its
    // first entry, 1.3.0. The second entry has no release date and is still listed.
    const struct {
        const char* name;
        QByteArray body;
        QStringList versions;
        const char* selected;
    } cases[] = {
        {"an old built-in pick jumps to the first published version",
            R"({"entries":[{"version":"1.3.0","release_date":"June 2, 2026","bullets":["Use **bold** here"]},{"version":"1.2.6","bullets":["x"]}]})",
            {"1.3.0", "1.2.6"}, "1.3.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body must be set before the visit, because selecting the section is what sends the
        // request.
        server.body = c.body;
        visitAbout();
        ASSERT_TRUE(waitForChangelog());
        EXPECT_EQ(pickerValues(card), c.versions);
        EXPECT_EQ(picker.currentData().toString(), QString::fromLatin1(c.selected));
    }
    EXPECT_EQ(card.dateLine()->text(), QStringLiteral("June 2, 2026"));
    EXPECT_EQ(card.shownChanges(), QStringList{"Use **bold** here"}) << "markers show as typed";
    saveScreenshot(*page, QStringLiteral("about-page-published"));

    picker.setCurrentIndex(1);
    emit picker.activated(1);
    // Hands over a list directly, without the server. 1.2.6 stays selected although 2.0 now comes
    // first, and its notes change from "x" to "b".
    requests->applyPublishedChangelog({{"2.0", "Later", {"a"}}, {"1.2.6", "Again", {"b"}}});
    EXPECT_EQ(picker.currentData().toString(), QStringLiteral("1.2.6")) << "a list holding the selection keeps it";
    EXPECT_EQ(card.shownChanges(), QStringList{"b"});

    // The recorded paths cover the whole test, so a single entry shows that only the first visit
    // reached the server.
    visitAbout();
    processEvents();
    EXPECT_EQ(server.paths, QList<QByteArray>{"/api/changelog"}) << "a second visit sends nothing";
}

TEST_F(AboutPageTest, OfflineTheCardOffersTheFourteenBuiltInReleases)
{
    // Uses the real built-in list in place of the fixture's three short entries. Declared before
    // the scroll area, it is destroyed after the page that was built from it.
    ProductWebRequests shipped(*frame, builtInChangelog());
    QScrollArea scroll; // as the settings window hosts it
    scroll.setWidgetResizable(true);
    // The scroll area takes ownership in setWidget(), so the page is created with a plain new and
    // never deleted here. The empty updates argument carries no callbacks, which leaves the update
    // button disabled.
    auto* hosted = new AboutPage(shipped, appVersionText(), {});
    scroll.setWidget(hosted);
    scroll.resize(460, 700);
    scroll.show();
    processEvents();
    AboutPage& page = *hosted;
    const ChangelogCard& card = *page.changelogCard();
    const QStringList values = pickerValues(card);
    EXPECT_EQ(values.size(), 14);
    EXPECT_EQ(values.first(), QStringLiteral("1.2.6"));
    EXPECT_EQ(values.last(), QStringLiteral("0.1.0"));
    EXPECT_EQ(card.versionPicker()->itemText(13), QStringLiteral("0.1.0 • Initial Release"));
    EXPECT_EQ(card.versionPicker()->currentData().toString(), QStringLiteral("1.2.6"));
    EXPECT_EQ(card.dateLine()->text(), QStringLiteral("Current Build"));
    EXPECT_EQ(card.shownChanges(), builtInChangelog().first().changes);
    EXPECT_EQ(page.versionLabel()->text(), appVersionText());
    EXPECT_FALSE(page.checkForUpdatesButton()->isEnabled()) << "no update controller, no check";
    saveScreenshot(page, QStringLiteral("about-page-built-in"));
}

TEST_F(AboutPageTest, AFailedRequestIsSilentAndNotRepeated)
{
    auto page = makePage();
    // The status must be set before the first visit, as that visit makes the only request.
    server.status = 503;
    visitAbout();
    ASSERT_TRUE(waitForChangelog());
    // A failed request counts as made, so coming back does not try again and the built-in versions
    // stay in the picker.
    visitAbout();
    processEvents();
    EXPECT_EQ(server.paths.size(), 1);
    EXPECT_EQ(pickerValues(*page->changelogCard()), (QStringList{"1.2.6", "1.2.5", "0.1.0"}));
}

TEST_F(AboutPageTest, TheUpdateButtonFollowsTheUpdaterAtEachShow)
{
    auto page = makePage();
    QPushButton* button = page->checkForUpdatesButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), QString::fromLatin1(AboutPage::kPackagedUpdatesTip));
    canCheck = true;
    EXPECT_FALSE(button->isEnabled()) << "read again at the next show, not before";
    // show() does nothing on a widget that is already visible, so the page is hidden first to get
    // a real show, at which the button's state is read again.
    page->hide();
    page->show();
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(checks, 1);
    canCheck = false;
    page->hide();
    page->show();
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(AboutPageTest, TheLinksOpenTheSiteOverHttpsAndItsGuides)
{
    auto page = makePage();
    EXPECT_EQ(page->versionLabel()->text(), QStringLiteral("Version 1.2.6 (42)"));
    // The link's text is the host alone, while the address it opens also has the scheme and the
    // port.
    EXPECT_EQ(page->siteLink()->text(), QStringLiteral("127.0.0.1"));
    page->siteLink()->click();
    page->documentationLink()->click();
    // The site link is always built with https, even though the test server's own base address is
    // used unchanged for the guides. Both end in the fixture's handler, in the order clicked.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server.port())),
                          QUrl(server.baseURL() + QStringLiteral("/docs"))}));
}

TEST_F(AboutPageTest, TheIdentityStaysCentredAtAnyWidth)
{
    for (const int width : {600, 1200}) {
        auto page = makePage(width);
        const QImage image = saveScreenshot(*page, QStringLiteral("about-page-%1").arg(width));
        // A pixel near the corner serves as the background colour, so nothing may be drawn there
        // and the background must be one flat colour across the rows scanned below.
        const QColor background = image.pixelColor(2, 2);
        for (QLabel* label : {page->nameLabel(), page->taglineLabel(), page->versionLabel()}) {
            // The label's place is worked out in page coordinates and then used as image
            // coordinates, so one image pixel must equal one unit of the page.
            const QRect area(label->mapTo(page.get(), QPoint(0, 0)), label->size());
            // The bounds start inside out. If no pixel differs from the background, right stays at
            // -1, below left, and the assertion after the scan reports the label as not drawn.
            int left = image.width();
            int right = -1;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                // Scans the full width of the page rather than the label's own box, so what is
                // measured is where the drawn text sits on the page, not where the label's frame
                // is.
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixelColor(x, y) != background) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            ASSERT_GE(right, left) << label->text().toStdString() << " is drawn";
            // The middle of the drawn pixels may be off by up to two. At width 600, text from 200
            // to 399 has its middle at 299.5 against 300.
            EXPECT_NEAR((left + right) / 2.0, width / 2.0, 2.0) << label->text().toStdString() << " at " << width;
        }
    }
}

} // namespace
} // namespace kestovane::test
