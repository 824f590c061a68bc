/*
 * Builds the About page once, in the constructor, and afterwards refreshes only the update button.
 * The helper functions return widgets without a parent; adding them to a layout of the page hands
 * over their ownership, so a widget left out of every layout would have no owner. The links and
 * the update button act through callbacks, and the page itself holds no update logic.
 * followUpdater() sets the button's state at the end of construction and at each show.
 */
#include "settings/views/AboutPage.h"

#include "platform/foundation/ServiceBaseAddress.h"
#include "platform/views/ExternalAddressOpener.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"
#include "settings/views/ChangelogCard.h"
#include "settings/views/SettingsRows.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kBadgeSize = 72;
constexpr int kBadgeMarkSize = 38;
constexpr int kSupportMarkSize = 28;

// Returns the label it was given, so the call can be wrapped around the expression that creates
// it.
QLabel* centred(QLabel* label)
{
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QLabel* picture(const char* resource, int size)
{
    auto* label = new QLabel;
    label->setPixmap(QIcon(QString::fromLatin1(resource)).pixmap(QSize(size, size)));
    // QIcon may deliver a pixmap smaller than requested. The fixed size and the centring keep the
    // space and the position the same in that case.
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The accent circle holding the white mark.
QWidget* aboutAppBadge()
{
    // A radius of half the side, 72 / 2.0 = 36, turns the square panel into a circle.
    auto* badge = new RoundedPanel(namedColor(NamedColor::accent), kBadgeSize / 2.0);
    badge->setRound(true);
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    auto* layout = new QVBoxLayout(badge);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture(AboutPage::kIconWhiteResource, kBadgeMarkSize), 0, Qt::AlignCenter);
    // The badge shows only a picture, so screen readers need a name in text.
    badge->setAccessibleName(QStringLiteral("Kestovane"));
    return badge;
}

QPushButton* linkButton(const QString& label, const QUrl& address)
{
    auto* link = new QPushButton(label);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setFont(TypeScale::font(TypeScale::callout));
    // The label shows just a word or a host name; the tooltip tells the full address before the
    // click.
    link->setToolTip(address.toString());
    // Changes a copy of the button's own palette, so all its other colours stay as they were.
    QPalette palette = link->palette();
    palette.setColor(QPalette::ButtonText, namedColor(NamedColor::accent));
    link->setPalette(palette);
    // The address is captured by value, since the reference parameter is long gone when a click
    // comes. With the button as context, the connection ends when the button does.
    QObject::connect(link, &QPushButton::clicked, link, [address] { openExternalAddress(address); });
    return link;
}

// Takes the font by value, so the caller's font keeps its spacing. The spacing is in absolute
// units, not a percentage of the letter width.
QFont spaced(QFont font, double spacing)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

} // namespace

AboutPage::AboutPage(ProductWebRequests& requests, const QString& versionText, AboutPageUpdates updates, QWidget* parent)
    : QWidget(parent)
    , m_updates(std::move(updates))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(makeHeader(versionText));
    column->addWidget(makeSupportCard());
    column->addWidget(SettingsRows::cardHeader(
        QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90"), QStringLiteral("Changelog")));
    RoundedPanel* card = SettingsRows::cardSurface();
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(14, 14, 14, 14);
    m_changelog = new ChangelogCard(requests);
    cardLayout->addWidget(m_changelog);
    column->addWidget(card);
    // Takes up the spare height, which keeps the cards together at the top of a tall window.
    column->addStretch(1);
    // Must follow makeSupportCard(), which creates the button that this call dereferences.
    followUpdater();
}

QWidget* AboutPage::makeHeader(const QString& versionText)
{
    auto* header = new QWidget;
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(12);
    column->addWidget(aboutAppBadge(), 0, Qt::AlignHCenter);

    m_name = centred(TypeScale::label(QStringLiteral("Kestovane"), TypeScale::title3, nullptr));
    QFont nameFont = spaced(TypeScale::font(TypeScale::title3), 3);
    // Replaces the size that came with the title3 font, while the letter spacing set above stays.
    nameFont.setPixelSize(22);
    nameFont.setWeight(QFont::Thin);
    m_name->setFont(nameFont);
    column->addWidget(m_name);

    m_tagline = centred(TypeScale::label(QStringLiteral("BROADCAST AUTOMATION"), TypeScale::caption,
        namedColor(NamedColor::secondaryLabel), nullptr));
    m_tagline->setFont(spaced(TypeScale::font(TypeScale::caption), 2));
    column->addWidget(m_tagline);

    m_version = centred(TypeScale::label(versionText, TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), nullptr));
    m_version->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_version);
    return header;
}

QWidget* AboutPage::makeSupportCard()
{
    RoundedPanel* card = SettingsRows::cardSurface();
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    column->addWidget(picture(kIconRedResource, kSupportMarkSize), 0, Qt::AlignHCenter);

    const QUrl base = productWebServiceBaseURL();
    // The link drops the query and fragment of the service address and forces https; host, port
    // and path are kept.
    QUrl site = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    site.setScheme(QStringLiteral("https"));
    m_siteLink = linkButton(base.host(), site);
    column->addWidget(m_siteLink, 0, Qt::AlignHCenter);
    m_documentationLink = linkButton(QStringLiteral("Documentation"), addressUnder(base, QStringLiteral("/docs")));
    column->addWidget(m_documentationLink, 0, Qt::AlignHCenter);
    column->addWidget(centred(TypeScale::label(QStringLiteral("Support and updates."), TypeScale::caption,
                          namedColor(NamedColor::secondaryLabel), nullptr)));

    m_checkForUpdates = new QPushButton(QStringLiteral("Check for Updates"));
    connect(m_checkForUpdates, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a missing callback makes the click do nothing.
        if (m_updates.checkForUpdates) {
            m_updates.checkForUpdates();
        }
    });
    column->addWidget(m_checkForUpdates, 0, Qt::AlignHCenter);
    return card;
}

void AboutPage::followUpdater()
{
    // A missing callback counts as "cannot check". The answer is asked for anew on each call and
    // not stored.
    const bool canCheck = m_updates.canCheckForUpdates && m_updates.canCheckForUpdates();
    m_checkForUpdates->setEnabled(canCheck);
    // The tip explains why the button is disabled; the empty text removes it once checking is
    // possible.
    m_checkForUpdates->setToolTip(canCheck ? QString() : QString::fromLatin1(kPackagedUpdatesTip));
}

void AboutPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The updater may have changed while the page was hidden, and nothing here listens for that,
    // so the state is read again.
    followUpdater();
}

} // namespace kestovane
