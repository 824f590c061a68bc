/*
 * Draws the first-run wizard as a card with a step sidebar, a header and a stack of six pages, and
 * keeps it in line with the model it creates. The constructor builds all pages up front, because
 * render touches the widgets of each page and not just the shown one. Clicks and toggles go
 * straight to model methods; the model's changed signal then brings control back to render, which
 * reads the state afresh. Library signals refresh just the song count and the silence trim parts.
 * The two sheets also follow model state: they are opened, refreshed and taken down during
 * rendering, while their buttons merely call the model.
 */
#include "onboarding/views/KestovaneOnboardingView.h"

#include "library/MusicLibraryManager.h"
#include "settings/FeedbackSender.h"
#include "onboarding/OnboardingWizardModel.h"
#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"
#include "onboarding/views/OnboardingLabels.h"
#include "platform/views/CardShadowView.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/ExternalAddressOpener.h"
#include "platform/views/FolderPanel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SymbolIcons.h"
#include "settings/views/LibrarySilenceTrimProgressSheet.h"
#include "platform/views/TypeScale.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {
namespace {

namespace Labels = OnboardingLabels;

// The application's badge, a resource of the application's own views.
constexpr char kIconRedResource[] = ":/images/Icon_Red.svg";

constexpr int kWindowMargin = 72;
constexpr int kSidebarPadding = 28;
constexpr int kPanePadding = 38;

QColor accent(double opacity = 1.0)
{
    return namedColor(NamedColor::accent, opacity);
}

QColor windowBackground()
{
    return namedColor(NamedColor::appBackground);
}

QLabel* logoLabel(QWidget* parent)
{
    constexpr int size = 32;
    // Drawn at 64 by 64 device pixels and then marked with ratio 2, so it covers 32 by 32 logical
    // pixels and stays sharp on high-density screens. If the resource can't be read, the label
    // keeps its size and shows nothing.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QString::fromLatin1(kIconRedResource));
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter);
    }
    pixmap.setDevicePixelRatio(2);
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

// The layout comes back without an owner; the caller has to add it to another layout or set it on
// a widget.
QHBoxLayout* row(int spacing)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Installs the layout on the owner at once, so the owner must not have one yet: Qt refuses a
// second layout on the same widget.
QVBoxLayout* column(QWidget* owner, int spacing, int margin = 0)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    return layout;
}

// The tile of a symbol on the accent colour, as the step header and the trim card show it.
QWidget* symbolTile(const QString& symbol, int tileSize, int symbolSize, double fillOpacity, QLabel** symbolLabel, QWidget* parent)
{
    auto* tile = new RoundedPanel(accent(fillOpacity), 8, parent);
    tile->setFixedSize(tileSize, tileSize);
    QLabel* label = Labels::symbol(symbol, symbolSize, accent(), tile);
    column(tile, 0)->addWidget(label, 0, Qt::AlignCenter);
    // The header passes a pointer here because its symbol changes with the step; the trim card's
    // symbol is fixed, so it passes null.
    if (symbolLabel) {
        *symbolLabel = label;
    }
    return tile;
}

QCheckBox* checkbox(const QString& title, QWidget* parent)
{
    auto* box = new QCheckBox(shownAsWritten(title), parent);
    QFont font = box->font();
    font.setPixelSize(Labels::kBody);
    box->setFont(font);
    return box;
}

} // namespace

// The order matters: the card has to exist before the sidebar and the step pane, which are
// parented to it, and render comes last because it uses widgets that both of them create. The
// model is a child of the view and lives as long as it does.
KestovaneOnboardingView::KestovaneOnboardingView(MusicLibraryManager& libraryManager, ImagingManager& imagingManager,
    AudioSettings& audioSettings, std::function<void()> onFinish, QWidget* parent)
    : QWidget(parent)
    , m_model(new OnboardingWizardModel(libraryManager, imagingManager, audioSettings, std::move(onFinish), this))
{
    // A plain child widget doesn't paint its own background, so without this the window colour set
    // below would not show.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, windowBackground());
    setPalette(background);

    m_card = new RoundedPanel(windowBackground(), 10, this);
    // The opacity works out as 255 * 0.45 * 0.2 = 22.95, which the cast cuts to an alpha of 22.
    static_cast<RoundedPanel*>(m_card)->setOutline(QColor(255, 255, 255, int(255 * 0.45 * 0.2)));
    CardShadowView::attach(m_card, {QColor(0, 0, 0, int(255 * 0.18)), 10, 28, QPoint(0, 10)});
    m_card->setMaximumSize(kCardMaximumWidth, kCardMaximumHeight);
    m_card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto* cardLayout = new QHBoxLayout(m_card);
    cardLayout->setContentsMargins(1, 1, 1, 1);
    cardLayout->setSpacing(0);
    cardLayout->addWidget(makeSidebar());
    auto* divider = new QFrame(m_card);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    cardLayout->addWidget(divider);
    cardLayout->addWidget(makeStepPane(), 1);

    // The card takes the room up to its maximum size; what is left is shared around it.
    auto* centred = row(0);
    centred->addStretch(1);
    // With 1000 against 1 on either side the card gets nearly all the width until its maximum size
    // stops it; the two stretches then split the surplus evenly and keep it centred. The outer
    // column does the same for the height.
    centred->addWidget(m_card, 1000);
    centred->addStretch(1);
    auto* outer = column(this, 0, kWindowMargin);
    outer->addStretch(1);
    outer->addLayout(centred, 1000);
    outer->addStretch(1);

    connect(m_model, &OnboardingWizardModel::changed, this, &KestovaneOnboardingView::render);
    // The song count and the Scan Now button depend on the library itself, which can change while
    // an import runs, so its signals are followed directly and refresh those parts without a full
    // render.
    connect(&libraryManager, &MusicLibraryManager::songsChanged, this, &KestovaneOnboardingView::renderSongCount);
    connect(&libraryManager, &MusicLibraryManager::songsChanged, this, &KestovaneOnboardingView::renderSilenceTrim);
    connect(&libraryManager, &MusicLibraryManager::isImportingChanged, this, &KestovaneOnboardingView::renderSilenceTrim);
    render();
}

KestovaneOnboardingView::~KestovaneOnboardingView()
{
    // Both sheets hold callbacks that capture this view and use its model, so they go first. The
    // silence trim sheet is parented to the window and not to the view, so it would otherwise
    // outlive both. Deleting a null pointer does nothing.
    delete m_sheet;
    delete m_silenceTrimSheet;
}

// --- Frame -------------------------------------------------------------------------------------------

QWidget* KestovaneOnboardingView::makeSidebar()
{
    auto* sidebar = new RoundedPanel(namedColor(NamedColor::controlBackground, 0.65), 9, m_card);
    sidebar->setFixedWidth(kSidebarWidth);
    QVBoxLayout* layout = column(sidebar, 22, kSidebarPadding);

    QHBoxLayout* logo = row(10);
    logo->addWidget(logoLabel(sidebar));
    QLabel* name = Labels::text(QStringLiteral("Kestovane"), 24, sidebar, QFont::Thin);
    QFont nameFont = name->font();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    name->setFont(nameFont);
    logo->addWidget(name);
    logo->addStretch(1);
    layout->addLayout(logo);
    layout->addWidget(Labels::secondary(QStringLiteral("Let's tune the booth before you go live."), Labels::kCallout, sidebar));

    auto* steps = new QVBoxLayout;
    steps->setSpacing(8);
    for (int index = 0; index < OnboardingWizardModel::steps().size(); ++index) {
        steps->addWidget(makeStepRow(index, sidebar));
    }
    layout->addLayout(steps);
    layout->addStretch(1);

    m_documentationButton = new QPushButton(QStringLiteral("Open Documentation"), sidebar);
    m_documentationButton->setIcon(SymbolIcons::icon(QStringLiteral("doc.text"), namedColor(NamedColor::secondaryLabel)));
    m_documentationButton->setFlat(true);
    m_documentationButton->setCursor(Qt::PointingHandCursor);
    // HexArgb writes the colour as #AARRGGBB, the order Qt style sheets read, so the label colour
    // keeps its transparency.
    m_documentationButton->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0 4px 0 0; font-size: 12px; font-weight: 600; color: %1; }")
                                             .arg(namedColor(NamedColor::secondaryLabel).name(QColor::HexArgb)));
    connect(m_documentationButton, &QPushButton::clicked, this, &KestovaneOnboardingView::openDocumentation);
    layout->addWidget(m_documentationButton, 0, Qt::AlignLeft);
    return sidebar;
}

QWidget* KestovaneOnboardingView::makeStepRow(int index, QWidget* parent)
{
    auto* stepRow = new RoundedPanel(Qt::transparent, 8, parent);
    auto* layout = new QHBoxLayout(stepRow);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(10);
    auto* symbol = new QLabel(stepRow);
    symbol->setFixedSize(20, 16);
    symbol->setAlignment(Qt::AlignCenter);
    layout->addWidget(symbol);
    QLabel* label = Labels::text(OnboardingWizardModel::steps().at(index).label, Labels::kBody, stepRow);
    layout->addWidget(label, 1);
    // The three lists run in parallel and a row's position is its step index. renderSidebar relies
    // on that, so rows have to be built in step order.
    m_stepRows.append(stepRow);
    m_stepRowSymbols.append(symbol);
    m_stepRowLabels.append(label);
    return stepRow;
}

QWidget* KestovaneOnboardingView::makeStepPane()
{
    auto* pane = new QWidget(m_card);
    QVBoxLayout* layout = column(pane, 22, kPanePadding);
    layout->addWidget(makeHeader(pane));
    // The pages must be added in the order of StepIndex, because render passes the model's step
    // straight to setCurrentIndex: music is 0, trim 1, imaging 2, audio 3, rules 4 and ready 5.
    m_steps = new QStackedWidget(pane);
    m_steps->addWidget(makeMusicStep());
    m_steps->addWidget(makeTrimStep());
    m_steps->addWidget(makeImagingStep());
    m_steps->addWidget(makeAudioStep());
    m_steps->addWidget(makeRulesStep());
    m_steps->addWidget(makeReadyStep());
    layout->addWidget(m_steps, 1);
    return pane;
}

QWidget* KestovaneOnboardingView::makeHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // Symbol, title and subtitle start empty; renderHeader fills them from the model's current
    // step.
    layout->addWidget(symbolTile(QString(), 58, 26, 0.14, &m_headerSymbol, header), 0, Qt::AlignLeft | Qt::AlignTop);
    auto* titleBlock = new QWidget(header);
    titleBlock->setMaximumWidth(560);
    QVBoxLayout* titles = column(titleBlock, 6);
    m_headerTitle = Labels::text(QString(), 30, titleBlock, QFont::DemiBold);
    m_headerSubtitle = Labels::secondary(QString(), 14, titleBlock);
    titles->addWidget(m_headerTitle);
    titles->addWidget(m_headerSubtitle);
    layout->addWidget(titleBlock, 1);
    layout->addStretch(0);
    return header;
}

// Builds the bottom row of one page and records its buttons under the step's index. The imaging
// page differs: its left button skips ahead instead of going back, so that page offers no way back
// in this row.
QWidget* KestovaneOnboardingView::makeNavigationBar(int step, const QString& forwardTitle, QWidget* parent)
{
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    const bool imaging = step == OnboardingWizardModel::imaging;
    auto* left = new QPushButton(imaging ? QStringLiteral("Skip Imaging") : QStringLiteral("Back"), bar);
    // The hint plus 16 adds room around the text, with 80 as the floor: a hint of 50 gives 80, a
    // hint of 90 gives 106.
    left->setMinimumSize(std::max(80, left->sizeHint().width() + 16), 28);
    connect(left, &QPushButton::clicked, m_model, imaging ? &OnboardingWizardModel::goForward : &OnboardingWizardModel::goBack);
    layout->addWidget(left);
    layout->addStretch(1);
    auto* forward = new QPushButton(shownAsWritten(forwardTitle), bar);
    Labels::makeProminent(forward);
    // The last page ends the wizard, so its button writes the choices and runs the finish callback
    // instead of moving on a step.
    if (step == OnboardingWizardModel::ready) {
        connect(forward, &QPushButton::clicked, m_model, &OnboardingWizardModel::finishOnboarding);
    } else {
        connect(forward, &QPushButton::clicked, m_model, &OnboardingWizardModel::goForward);
    }
    layout->addWidget(forward);
    (imaging ? m_skipImagingButton : m_backButtons[step]) = left;
    // Each of the six pages builds one bar, so all forward slots are filled by the first render,
    // which uses them without a null check. The back slot of the imaging step is not filled here,
    // which is why render checks that array. Skip Imaging stays enabled while a category check
    // holds Continue back.
    m_forwardButtons[step] = forward;
    return bar;
}

QWidget* KestovaneOnboardingView::wrapInStepCard(int step, QWidget* content, QWidget* page)
{
    // The page must arrive without a layout, as this installs one. The stretch keeps the content
    // at the top and the buttons at the bottom.
    QVBoxLayout* layout = column(page, 0);
    layout->addWidget(content);
    layout->addStretch(1);
    const bool last = step == OnboardingWizardModel::ready;
    layout->addWidget(makeNavigationBar(step, last ? QStringLiteral("Open Kestovane") : QStringLiteral("Continue"), page));
    return page;
}

// --- Folder steps --------------------------------------------------------------------------------------

QWidget* KestovaneOnboardingView::makeFolderList(const QString& title, const QString& emptyText, FolderListBlock& block, QWidget* parent)
{
    auto* list = new QWidget(parent);
    QVBoxLayout* layout = column(list, 10);
    layout->addWidget(Labels::text(title, Labels::kBody, list, QFont::DemiBold));
    auto* empty = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, list);
    // renderFolderList reaches the panel and the list through this label's parents, so the nesting
    // of label, panel and list must stay as it is.
    block.empty = Labels::secondary(emptyText, Labels::kCaption, empty);
    column(empty, 0, 14)->addWidget(block.empty);
    layout->addWidget(empty);
    block.rows = new QVBoxLayout;
    block.rows->setSpacing(8);
    layout->addLayout(block.rows);
    return list;
}

// Builds one row for a folder and adds its remove button to the block. The buttons end up in the
// order of the folders because rows are made in that order.
QWidget* KestovaneOnboardingView::makeFolderRow(const QUrl& folder, std::function<void(const QUrl&)> onRemove, FolderListBlock& block, QWidget* parent)
{
    auto* folderRow = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, parent);
    auto* layout = new QHBoxLayout(folderRow);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(Labels::symbol(QStringLiteral("folder.fill"), 16, accent(), folderRow));
    auto* path = new ElidedLabel(folder.toLocalFile(), folderRow);
    QFont mono = TypeScale::fixedWidthFont();
    mono.setPixelSize(12);
    path->setFont(mono);
    layout->addWidget(path, 1);
    auto* remove = new QPushButton(folderRow);
    remove->setIcon(SymbolIcons::icon(QStringLiteral("minus"), namedColor(NamedColor::primaryLabel), QSize(12, 12)));
    remove->setFixedSize(28, 22);
    // The button shows just an icon, so assistive tools need a name: for /audio/Jingles it is
    // "Remove Jingles".
    remove->setAccessibleName(QStringLiteral("Remove ") + QFileInfo(folder.toLocalFile()).fileName());
    // The address is copied into the handler, because the parameter refers to a list entry that
    // may be gone by the time of the click.
    connect(remove, &QPushButton::clicked, this, [onRemove = std::move(onRemove), folder] { onRemove(folder); });
    layout->addWidget(remove);
    block.removeButtons.append(remove);
    return folderRow;
}

// Adds a folder list and its add button to a page and leaves the block ready for renderFolderList.
// The music and imaging pages share it and differ in their texts, their block and the model method
// that takes the chosen folder.
QPushButton* KestovaneOnboardingView::addFolderBlock(QVBoxLayout* layout, const QString& title, const QString& emptyText,
    FolderListBlock& block, const QString& buttonTitle, void (OnboardingWizardModel::*add)(const QUrl&))
{
    // Works only if the layout is already installed on its page; otherwise there is no parent
    // widget to give the list and the button.
    QWidget* page = layout->parentWidget();
    layout->addWidget(makeFolderList(title, emptyText, block, page));
    auto* button = new QPushButton(shownAsWritten(buttonTitle), page);
    button->setIcon(SymbolIcons::icon(QStringLiteral("plus"), Qt::white));
    Labels::makeProminent(button);
    // The method pointer and the title are captured by value, since the click comes long after
    // this function has returned. The title also serves as the folder panel's title.
    connect(button, &QPushButton::clicked, this, [this, add, buttonTitle] {
        chooseFolder(buttonTitle, [this, add](const QUrl& url) { (m_model->*add)(url); });
    });
    layout->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

QWidget* KestovaneOnboardingView::makeMusicStep()
{
    // Made without a parent; the stacked widget takes ownership when makeStepPane adds the page.
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page, 10);
    m_addMusicFolderButton = addFolderBlock(layout, QStringLiteral("Music folders"), QStringLiteral("No music folders selected"),
        m_musicFolders, QStringLiteral("Add Music Folder"), &OnboardingWizardModel::addMusicFolder);
    layout->addStretch(1);
    layout->addWidget(makeNavigationBar(OnboardingWizardModel::music, QStringLiteral("Continue"), page));
    return page;
}

QWidget* KestovaneOnboardingView::makeImagingStep()
{
    auto* page = new QWidget;
    QVBoxLayout* layout = column(page, 10);
    m_addImagingFolderButton = addFolderBlock(layout, QStringLiteral("Imaging folders"), QStringLiteral("No imaging folders selected"),
        m_imagingFolders, QStringLiteral("Add Imaging Folder"), &OnboardingWizardModel::addImagingFolder);

    // The spinner and its text sit in a widget of their own so that render can show or hide them
    // together, following the model's scanning flag.
    m_checkingRow = new QWidget(page);
    QHBoxLayout* checking = row(8);
    m_checkingRow->setLayout(checking);
    auto* spinner = new QProgressBar(m_checkingRow);
    // A range of 0 to 0 puts the bar in its busy state, which moves without claiming a share of
    // work done.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(60, 6);
    checking->addWidget(spinner);
    QLabel* checkingText = Labels::secondary(QStringLiteral("Checking for folder categories..."), Labels::kCaption, m_checkingRow);
    checkingText->setWordWrap(false);
    checking->addWidget(checkingText);
    checking->addStretch(1);
    layout->addWidget(m_checkingRow);
    layout->addStretch(1);
    layout->addWidget(makeNavigationBar(OnboardingWizardModel::imaging, QStringLiteral("Continue"), page));
    return page;
}

// --- Card steps ----------------------------------------------------------------------------------------

QWidget* KestovaneOnboardingView::makeTrimStep()
{
    auto* page = new QWidget;
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, page);
    QVBoxLayout* layout = column(card, 12, 16);
    QHBoxLayout* top = row(12);
    top->addWidget(symbolTile(QStringLiteral("timer"), 34, 20, 0.12, nullptr, card));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(Labels::text(QStringLiteral("Remove silence from all audio"), Labels::kBody, card, QFont::DemiBold));
    // Left empty here; renderSongCount writes the number, both in a full render and whenever the
    // library's songs change.
    m_songCount = Labels::secondary(QString(), Labels::kCaption, card);
    texts->addWidget(m_songCount);
    top->addLayout(texts);
    top->addStretch(1);
    m_scanNowButton = new QPushButton(SymbolIcons::icon(QStringLiteral("play.fill"), namedColor(NamedColor::secondaryLabel)), QStringLiteral("Scan Now"), card);
    connect(m_scanNowButton, &QPushButton::clicked, m_model, &OnboardingWizardModel::startSilenceTrimScan);
    top->addWidget(m_scanNowButton);
    layout->addLayout(top);
    layout->addWidget(Labels::secondary(QStringLiteral("You can run this later from Settings > Library if your music is still importing."), Labels::kCaption, card));
    return wrapInStepCard(OnboardingWizardModel::trim, card, page);
}

// Builds a page with one check box and a caption, and hands both back through the reference
// parameters so the caller decides what to keep. The box starts unchecked whatever the model says;
// the first render sets it from the model.
QWidget* KestovaneOnboardingView::makeChoiceStep(int step, int spacing, const QString& title, void (OnboardingWizardModel::*choose)(bool),
    QCheckBox*& toggle, QLabel*& caption)
{
    auto* page = new QWidget;
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, page);
    QVBoxLayout* layout = column(card, spacing, 16);
    toggle = checkbox(title, card);
    // Connected to toggled, which also fires when code changes the box. That is why render blocks
    // signals around setChecked.
    connect(toggle, &QCheckBox::toggled, m_model, choose);
    layout->addWidget(toggle);
    caption = Labels::secondary(QString(), Labels::kCaption, card);
    layout->addWidget(caption);
    return wrapInStepCard(step, card, page);
}

QWidget* KestovaneOnboardingView::makeAudioStep()
{
    // This caption is fixed, so a local pointer is enough. The rules caption depends on the choice
    // and is kept in a member for render.
    QLabel* caption = nullptr;
    QWidget* page = makeChoiceStep(OnboardingWizardModel::audio, 14, QStringLiteral("Enable microphone/talk controls"),
        &OnboardingWizardModel::setEnableMicrophone, m_microphoneToggle, caption);
    caption->setText(QStringLiteral("Leave this off if you only want playout and preview right now."));
    return page;
}

QWidget* KestovaneOnboardingView::makeRulesStep()
{
    return makeChoiceStep(OnboardingWizardModel::rules, 12, QStringLiteral("Use recommended starter rules"),
        &OnboardingWizardModel::setUseRecommendedRules, m_rulesToggle, m_rulesCaption);
}

QWidget* KestovaneOnboardingView::makeReadyStep()
{
    auto* page = new QWidget;
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 8, page);
    QVBoxLayout* layout = column(card, 12, 16);
    // The order of these titles must match the values in renderSummary, which are assigned by
    // position.
    for (const QString& title : {QStringLiteral("Music"), QStringLiteral("Imaging"), QStringLiteral("Microphone"), QStringLiteral("Rules")}) {
        QHBoxLayout* summaryRow = row(12);
        QLabel* label = Labels::secondary(title, Labels::kCaption, card);
        QFont bold = label->font();
        bold.setWeight(QFont::DemiBold);
        label->setFont(bold);
        label->setWordWrap(false);
        label->setFixedWidth(82);
        summaryRow->addWidget(label, 0, Qt::AlignVCenter);
        auto* value = new ElidedLabel(QString(), card);
        QFont body = value->font();
        body.setPixelSize(Labels::kBody);
        value->setFont(body);
        summaryRow->addWidget(value, 1, Qt::AlignVCenter);
        m_summaryValues.append(value);
        layout->addLayout(summaryRow);
    }
    return wrapInStepCard(OnboardingWizardModel::ready, card, page);
}

// --- Rendering -----------------------------------------------------------------------------------------

void KestovaneOnboardingView::render()
{
    // Brings the whole wizard in line with the model. It can run in the middle of a click on a
    // widget it is about to replace, so the parts that remove widgets hide them now and delete
    // them later.
    const int step = m_model->step();
    m_steps->setCurrentIndex(step);
    renderSidebar();
    renderHeader();
    // Buttons on hidden pages are updated too, each by the rule of its own step, so a page is
    // already right when it comes into view.
    for (int index = 0; index < int(m_forwardButtons.size()); ++index) {
        if (m_backButtons[index]) {
            m_backButtons[index]->setEnabled(index > 0);
        }
        m_forwardButtons[index]->setEnabled(m_model->canContinueFrom(index));
    }
    renderFolderList(m_musicFolders, m_model->musicFolderURLs(), [this](const QUrl& url) { m_model->removeMusicFolder(url); });
    renderFolderList(m_imagingFolders, m_model->imagingFolderURLs(), [this](const QUrl& url) { m_model->removeImagingFolder(url); });
    m_checkingRow->setVisible(m_model->isScanningImagingFolders());
    {
        // setChecked would otherwise emit toggled, call the model's setter and could lead back
        // into render. The blockers last until the end of this scope, so the operator's later
        // clicks still get through.
        const QSignalBlocker microphone(m_microphoneToggle);
        const QSignalBlocker rules(m_rulesToggle);
        m_microphoneToggle->setChecked(m_model->enableMicrophone());
        m_rulesToggle->setChecked(m_model->useRecommendedRules());
    }
    m_rulesCaption->setText(m_model->rulesCaption());
    renderSummary();
    renderSongCount();
    renderSilenceTrim();
    presentSuggestionSheetIfNeeded();
}

void KestovaneOnboardingView::renderSidebar()
{
    const int step = m_model->step();
    for (int index = 0; index < m_stepRows.size(); ++index) {
        // With step 2 shown, rows 0 and 1 get the check mark in the accent colour, row 2 keeps its
        // own symbol in the accent colour on a tinted fill, and rows 3 to 5 stay grey.
        const bool done = index < step;
        const bool current = index == step;
        const QString symbol = done ? QStringLiteral("checkmark.circle.fill") : OnboardingWizardModel::steps().at(index).symbol;
        const QColor tint = done || current ? accent() : namedColor(NamedColor::secondaryLabel);
        m_stepRowSymbols[index]->setPixmap(SymbolIcons::pixmap(symbol, QSize(16, 16), tint, devicePixelRatioF()));
        QFont font = m_stepRowLabels[index]->font();
        font.setWeight(current ? QFont::DemiBold : QFont::Normal);
        m_stepRowLabels[index]->setFont(font);
        m_stepRows[index]->setFill(current ? accent(0.12) : QColor(Qt::transparent));
    }
}

void KestovaneOnboardingView::renderHeader()
{
    const OnboardingWizardModel::Step& step = OnboardingWizardModel::steps().at(m_model->step());
    m_headerSymbol->setPixmap(SymbolIcons::pixmap(step.symbol, QSize(26, 26), accent(), devicePixelRatioF()));
    m_headerTitle->setText(step.title);
    m_headerSubtitle->setText(step.subtitle);
}

void KestovaneOnboardingView::renderFolderList(FolderListBlock& block, const QList<QUrl>& folders, std::function<void(const QUrl&)> onRemove)
{
    // Set before the early return: on the first render an empty list can equal what the block has
    // on record, and the placeholder still needs its visibility set.
    block.empty->parentWidget()->setVisible(folders.isEmpty());
    // Render runs on each model change, so unchanged folders keep their rows. Rebuilding them each
    // time would also drop the keyboard focus from a remove button.
    if (folders == block.shown) {
        return;
    }
    block.shown = folders;
    // The old buttons go away with their rows, so the list is emptied before makeFolderRow fills
    // it again.
    block.removeButtons.clear();
    // takeAt hands the layout item to the caller, and deleting that item does not delete its
    // widget, so the two are disposed of separately. Hiding the row first makes it vanish at once.
    while (QLayoutItem* item = block.rows->takeAt(0)) {
        // Deleted later: the row's own button may be what asked for this render.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    QWidget* parent = block.empty->parentWidget()->parentWidget();
    for (const QUrl& folder : folders) {
        block.rows->addWidget(makeFolderRow(folder, onRemove, block, parent));
    }
}

void KestovaneOnboardingView::renderSummary()
{
    const QStringList values{m_model->musicSummary(), m_model->imagingSummary(), m_model->microphoneSummary(), m_model->rulesSummary()};
    // The list must hold at least as many values as there are labels; makeReadyStep creates four,
    // matching the four summaries above.
    for (int index = 0; index < m_summaryValues.size(); ++index) {
        m_summaryValues[index]->setText(values.at(index));
    }
}

void KestovaneOnboardingView::renderSongCount()
{
    m_songCount->setText(QStringLiteral("%1 songs ready to scan").arg(m_model->libraryManager().songs().size()));
}

void KestovaneOnboardingView::renderSilenceTrim()
{
    m_scanNowButton->setEnabled(m_model->canStartSilenceTrimScan());
    // The sheet follows the model's flag: Cancel and Done merely call the model, and the sheet
    // goes away when a later pass finds the flag cleared. Deletion is deferred because the sheet's
    // own button may have led here.
    if (!m_model->showSilenceTrimSheet()) {
        if (m_silenceTrimSheet) {
            m_silenceTrimSheet->hide();
            m_silenceTrimSheet->deleteLater();
        }
        return;
    }
    if (!m_silenceTrimSheet) {
        // Created once and reused while the flag is set, so progress updates change the open sheet
        // instead of replacing it.
        m_silenceTrimSheet = new LibrarySilenceTrimProgressSheet(
            [this] { m_model->cancelSilenceTrimScan(); }, [this] { m_model->closeSilenceTrimSheet(); }, window());
    }
    m_silenceTrimSheet->refresh(m_model->silenceTrimState());
    // open shows the sheet window-modal and returns at once; the check keeps each progress update
    // from opening it again.
    if (!m_silenceTrimSheet->isVisible()) {
        m_silenceTrimSheet->open();
    }
}

LibrarySilenceTrimProgressSheet* KestovaneOnboardingView::silenceTrimSheet() const
{
    // After closing, the pointer still holds the hidden sheet until the event loop deletes it.
    // Such a sheet counts as absent, so callers get null.
    return m_silenceTrimSheet && !m_silenceTrimSheet->isHidden() ? m_silenceTrimSheet.data() : nullptr;
}

void KestovaneOnboardingView::presentSuggestionSheetIfNeeded()
{
    const bool show = m_model->showImagingSuggestions();
    // A later answer replaces the suggestions on show: the sheet is built again from them.
    if (m_sheet && (!show || m_sheetSuggestions != m_model->imagingSuggestions())) {
        // This may run inside the sheet's own accept or reject, so the sheet is hidden now and
        // deleted once control is back in the event loop. Clearing the pointer lets the block
        // below build a new one in the same pass.
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    if (show && !m_sheet) {
        // The copy records what the sheet was built from, so the next render can tell whether the
        // suggestions have changed.
        m_sheetSuggestions = m_model->imagingSuggestions();
        m_sheet = new ImagingFolderCategorySuggestionSheet(m_sheetSuggestions,
            [this] { m_model->useImagingCategories(); }, [this] { m_model->skipImagingCategories(); }, this);
        m_sheet->setWindowModality(Qt::WindowModal);
        m_sheet->show();
    }
}

// --- Actions -------------------------------------------------------------------------------------------

void KestovaneOnboardingView::chooseFolder(const QString& title, std::function<void(const QUrl&)> continuation)
{
    // The panel's answer may come after the view is gone. The continuation uses the view, so the
    // guarded pointer is checked before it runs; an empty answer means no folder was chosen and
    // changes nothing.
    QPointer<KestovaneOnboardingView> view(this);
    FolderPanel::shared().chooseFolder(this, title, [view, continuation = std::move(continuation)](std::optional<QUrl> folder) {
        if (view && folder) {
            continuation(*folder);
        }
    });
}

void KestovaneOnboardingView::openDocumentation()
{
    QUrl url = productWebServiceBaseURL();
    // setPath replaces the whole path of the base address and keeps its scheme and host.
    url.setPath(QStringLiteral("/docs"));
    openExternalAddress(url);
}

// --- For tests -----------------------------------------------------------------------------------------

QPushButton* KestovaneOnboardingView::backButton() const
{
    // The imaging page has Skip Imaging in place of Back, and that button is not stored in this
    // array.
    return m_backButtons[m_model->step()];
}

QPushButton* KestovaneOnboardingView::continueButton() const
{
    return m_forwardButtons[m_model->step()];
}

QList<QPushButton*> KestovaneOnboardingView::removeButtons(int step) const
{
    // Steps other than imaging get the music list, including those that show no folders.
    return step == OnboardingWizardModel::imaging ? m_imagingFolders.removeButtons : m_musicFolders.removeButtons;
}

QString KestovaneOnboardingView::rulesCaptionText() const
{
    return m_rulesCaption->text();
}

QString KestovaneOnboardingView::songCountText() const
{
    return m_songCount->text();
}

QStringList KestovaneOnboardingView::summaryValues() const
{
    // The texts come in the order of the summary rows: music, imaging, microphone, rules.
    QStringList values;
    for (const ElidedLabel* value : m_summaryValues) {
        values.append(value->text());
    }
    return values;
}

} // namespace kestovane
