/*
 * Builds the dialog that asks whether an imaging folder's sub-folders should become categories,
 * and passes the answer on through two callbacks. The constructor lays out a heading, a scrolling
 * list with one row per suggestion, an explanation and the two buttons. Both buttons go through
 * the overridden accept and reject, which run the matching callback and leave the dialog open. The
 * owner therefore has to hide and delete it, and may do so from inside the callback as long as
 * deletion is deferred.
 */
#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"

#include "onboarding/views/OnboardingLabels.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kPadding = 20;
constexpr int kBadgeSize = 44;

QWidget* header(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* badge = new RoundedPanel(namedColor(NamedColor::accent, 0.14), 0, row);
    badge->setRound(true);
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    auto* badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(OnboardingLabels::symbol(QStringLiteral("folder.badge.gearshape"), 20, namedColor(NamedColor::accent), badge),
        0, Qt::AlignCenter);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(OnboardingLabels::text(QStringLiteral("Use Folder Categories?"), OnboardingLabels::kTitle3 + 2, row, QFont::DemiBold));
    titles->addWidget(OnboardingLabels::secondary(QStringLiteral("Kestovane found folders with imaging audio inside."), OnboardingLabels::kCaption, row));
    layout->addLayout(titles, 1);
    return row;
}

} // namespace

ImagingFolderCategorySuggestionSheet::ImagingFolderCategorySuggestionSheet(QList<ImagingFolderCategorySuggestion> suggestions,
    std::function<void()> onUseCategories, std::function<void()> onSkipCategories, QWidget* parent)
    : QDialog(parent)
    , m_onUseCategories(std::move(onUseCategories))
    , m_onSkipCategories(std::move(onSkipCategories))
{
    setWindowTitle(QStringLiteral("Use Folder Categories?"));
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(18);
    // The dialog takes the layout's size hint as its fixed size, so it ends up exactly as tall as
    // its contents and the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(header(this));

    // Created without a parent because setWidget below hands the container to the scroll area,
    // which then owns it and the rows in it.
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    for (const ImagingFolderCategorySuggestion& suggestion : suggestions) {
        rowsLayout->addWidget(makeRow(suggestion, rows));
    }
    m_list = new QScrollArea(this);
    m_list->setWidget(rows);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setFixedWidth(kWidth - 2 * kPadding);
    // Measured after the rows are added, since the hint depends on them. Rows needing 120 pixels
    // give a list of 120; rows needing 400 are cut to 260 and scroll.
    m_list->setFixedHeight(std::min(rows->sizeHint().height(), kListMaximumHeight));
    layout->addWidget(m_list);

    QLabel* explanation = OnboardingLabels::secondary(QStringLiteral("Use these to create imaging categories, or skip and let Kestovane keep "
                                                                     "everything together. You can still assign categories later."),
        OnboardingLabels::kCaption, this);
    explanation->setFixedWidth(kWidth - 2 * kPadding);
    // A wrapped label's height depends on its width, so it is worked out for the 440 - 2 * 20 =
    // 400 pixels it gets. Without this minimum the last lines could be clipped.
    explanation->setMinimumHeight(explanation->heightForWidth(kWidth - 2 * kPadding));
    layout->addWidget(explanation);

    auto* buttons = new QHBoxLayout;
    m_skipButton = new QPushButton(QStringLiteral("Skip"), this);
    // Buttons in a QDialog are auto-default, so a focused Skip would take Return. Turning that off
    // leaves Return with the default button below.
    m_skipButton->setAutoDefault(false);
    m_skipButton->setMinimumSize(80, 28);
    connect(m_skipButton, &QPushButton::clicked, this, &ImagingFolderCategorySuggestionSheet::reject);
    buttons->addWidget(m_skipButton);
    buttons->addStretch(1);
    m_useButton = new QPushButton(QStringLiteral("Use Categories"), this);
    m_useButton->setDefault(true);
    OnboardingLabels::makeProminent(m_useButton);
    connect(m_useButton, &QPushButton::clicked, this, &ImagingFolderCategorySuggestionSheet::accept);
    buttons->addWidget(m_useButton);
    layout->addLayout(buttons);
}

QWidget* ImagingFolderCategorySuggestionSheet::makeRow(const ImagingFolderCategorySuggestion& suggestion, QWidget* parent) const
{
    auto* row = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(10);
    layout->addWidget(OnboardingLabels::symbol(QStringLiteral("folder.fill"), 14, namedColor(NamedColor::accent), row, 18));
    // Horizontal scrolling is off, so a long name has to be shortened to fit; eliding keeps the
    // count beside it in view.
    auto* name = new ElidedLabel(suggestion.categoryName, row);
    name->setElideMode(Qt::ElideRight);
    QFont nameFont = name->font();
    nameFont.setPixelSize(OnboardingLabels::kBody);
    nameFont.setWeight(QFont::Medium);
    name->setFont(nameFont);
    name->setObjectName(QStringLiteral("categoryName"));
    layout->addWidget(name, 1);
    QLabel* count = OnboardingLabels::secondary(QString::number(suggestion.audioFileCount), OnboardingLabels::kCaption, row);
    count->setWordWrap(false);
    count->setObjectName(QStringLiteral("audioFileCount"));
    QFont countFont = TypeScale::fixedWidthFont();
    // The fixed-width font replaces the label's whole font, so the caption size has to be set
    // again.
    countFont.setPixelSize(OnboardingLabels::kCaption);
    count->setFont(countFont);
    layout->addWidget(count, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}

// QDialog::accept is not called, so the dialog stays visible, no result is set and finished is not
// emitted.
void ImagingFolderCategorySuggestionSheet::accept()
{
    if (m_onUseCategories) {
        m_onUseCategories();
    }
}

// Escape and closing the window reach this through QDialog as well as the Skip button. If the
// callback leaves the dialog visible, QDialog ignores the close event and the window stays.
void ImagingFolderCategorySuggestionSheet::reject()
{
    if (m_onSkipCategories) {
        m_onSkipCategories();
    }
}

} // namespace kestovane
