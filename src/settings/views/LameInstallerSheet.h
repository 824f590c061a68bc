#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kestovane {

class LameManager;

// "Install LAME for MP3": why MP3 needs the external encoder, where the last detection found it,
// the install and check commands to copy, the encoder's download page and a new detection. The
// application runs no package manager: the operator installs the distribution's lame package.
// Close (the default button) starts a forced detection and closes the sheet.
class LameInstallerSheet : public QDialog {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Install LAME for MP3");

    explicit LameInstallerSheet(LameManager& lame, QWidget* parent = nullptr);

    QLabel* statusLine() const { return m_status; }
    QLabel* installCommand() const { return m_installCommand; }
    QLabel* versionCommand() const { return m_versionCommand; }
    QPushButton* copyInstallButton() const { return m_copyInstall; }
    QPushButton* copyVersionButton() const { return m_copyVersion; }
    QPushButton* downloadButton() const { return m_download; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* closeButton() const { return m_close; }

private:
    QWidget* lameCommandsSection();
    QWidget* lameCommandRow(QLabel*& command, QPushButton*& copy);
    QWidget* lameInstallerActions();
    void refresh();

    LameManager& m_lame;
    QLabel* m_status = nullptr;
    QLabel* m_installCommand = nullptr;
    QLabel* m_versionCommand = nullptr;
    QPushButton* m_copyInstall = nullptr;
    QPushButton* m_copyVersion = nullptr;
    QPushButton* m_download = nullptr;
    QPushButton* m_refresh = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace kestovane
