#pragma once

#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace kestovane {

class AudioSettings;
class ElidedLabel;
class ImagingManager;
class LibrarySilenceTrimProgressSheet;
class MusicLibraryManager;
class OnboardingWizardModel;
class RoundedPanel;

// The first-run wizard: a card with the step list on the left and the shown step on the right
// (music folders, silence trim, imaging folders, audio, starter rules, the summary). It renders
// its model and forwards the operator's intent; folders are picked through the shared folder
// panel and imaging categories are offered in a window-modal sheet. "Open Kestovane" writes the
// choices and runs `onFinish`. Main thread only.
class KestovaneOnboardingView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardMaximumWidth = 1040;
    static constexpr int kCardMaximumHeight = 680;
    static constexpr int kSidebarWidth = 260;

    KestovaneOnboardingView(MusicLibraryManager& libraryManager, ImagingManager& imagingManager, AudioSettings& audioSettings,
        std::function<void()> onFinish, QWidget* parent = nullptr);
    ~KestovaneOnboardingView() override;

    OnboardingWizardModel& model() const { return *m_model; }

    // Shows the folder panel and hands a chosen folder to `continuation`; a cancel does nothing.
    void chooseFolder(const QString& title, std::function<void(const QUrl&)> continuation);
    // Opens the documentation page of the product's web site.
    void openDocumentation();

    // --- For tests --------------------------------------------------------------------------------
    QWidget* card() const { return m_card; }
    // The shown step's buttons: "Back" (none on the imaging step) and the forward button
    // ("Continue", or "Open Kestovane" on the last step).
    QPushButton* backButton() const;
    QPushButton* continueButton() const;
    QPushButton* skipImagingButton() const { return m_skipImagingButton; }
    QPushButton* addMusicFolderButton() const { return m_addMusicFolderButton; }
    QPushButton* addImagingFolderButton() const { return m_addImagingFolderButton; }
    QPushButton* documentationButton() const { return m_documentationButton; }
    QPushButton* scanNowButton() const { return m_scanNowButton; }
    // The silence-trim progress sheet while the model shows it, else null.
    LibrarySilenceTrimProgressSheet* silenceTrimSheet() const;
    // The "minus" buttons of the listed folders of one step, in list order.
    QList<QPushButton*> removeButtons(int step) const;
    QWidget* checkingRow() const { return m_checkingRow; }
    QCheckBox* microphoneToggle() const { return m_microphoneToggle; }
    QCheckBox* rulesToggle() const { return m_rulesToggle; }
    QString rulesCaptionText() const;
    QString songCountText() const;
    // The summary's value texts: music, imaging, microphone, rules.
    QStringList summaryValues() const;
    ImagingFolderCategorySuggestionSheet* suggestionSheet() const { return m_sheet; }

private:
    struct FolderListBlock {
        QVBoxLayout* rows = nullptr;
        QLabel* empty = nullptr;
        QList<QUrl> shown;
        QList<QPushButton*> removeButtons;
    };

    QWidget* makeSidebar();
    QWidget* makeStepRow(int index, QWidget* parent);
    QWidget* makeStepPane();
    QWidget* makeHeader(QWidget* parent);
    // The folder list of a step and its add button, which chooses a folder and hands it to `add`.
    QPushButton* addFolderBlock(QVBoxLayout* layout, const QString& title, const QString& emptyText, FolderListBlock& block,
        const QString& buttonTitle, void (OnboardingWizardModel::*add)(const QUrl&));
    QWidget* makeMusicStep();
    QWidget* makeTrimStep();
    QWidget* makeImagingStep();
    // A card of one checkbox choice and its caption line.
    QWidget* makeChoiceStep(int step, int spacing, const QString& title, void (OnboardingWizardModel::*choose)(bool),
        QCheckBox*& toggle, QLabel*& caption);
    QWidget* makeAudioStep();
    QWidget* makeRulesStep();
    QWidget* makeReadyStep();
    QWidget* makeFolderList(const QString& title, const QString& emptyText, FolderListBlock& block, QWidget* parent);
    QWidget* makeFolderRow(const QUrl& folder, std::function<void(const QUrl&)> onRemove, FolderListBlock& block, QWidget* parent);
    QWidget* makeNavigationBar(int step, const QString& forwardTitle, QWidget* parent);
    QWidget* wrapInStepCard(int step, QWidget* content, QWidget* page);

    void render();
    void renderSidebar();
    void renderHeader();
    void renderFolderList(FolderListBlock& block, const QList<QUrl>& folders, std::function<void(const QUrl&)> onRemove);
    void renderSummary();
    void renderSongCount();
    void renderSilenceTrim();
    void presentSuggestionSheetIfNeeded();

    OnboardingWizardModel* m_model = nullptr;
    QWidget* m_card = nullptr;
    QStackedWidget* m_steps = nullptr;

    QList<RoundedPanel*> m_stepRows;
    QList<QLabel*> m_stepRowSymbols;
    QList<QLabel*> m_stepRowLabels;
    QLabel* m_headerSymbol = nullptr;
    QLabel* m_headerTitle = nullptr;
    QLabel* m_headerSubtitle = nullptr;

    std::array<QPushButton*, 6> m_backButtons{};
    std::array<QPushButton*, 6> m_forwardButtons{};
    QPushButton* m_skipImagingButton = nullptr;
    QPushButton* m_addMusicFolderButton = nullptr;
    QPushButton* m_addImagingFolderButton = nullptr;
    QPushButton* m_documentationButton = nullptr;
    QPushButton* m_scanNowButton = nullptr;
    QLabel* m_songCount = nullptr;
    QWidget* m_checkingRow = nullptr;
    QCheckBox* m_microphoneToggle = nullptr;
    QCheckBox* m_rulesToggle = nullptr;
    QLabel* m_rulesCaption = nullptr;
    QList<ElidedLabel*> m_summaryValues;
    FolderListBlock m_musicFolders;
    FolderListBlock m_imagingFolders;
    QPointer<ImagingFolderCategorySuggestionSheet> m_sheet;
    QPointer<LibrarySilenceTrimProgressSheet> m_silenceTrimSheet;
    QList<ImagingFolderCategorySuggestion> m_sheetSuggestions;
};

} // namespace kestovane
