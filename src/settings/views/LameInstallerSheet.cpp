/*
 * Lays out a dialog around a LameManager held by reference, so the manager has to outlive the
 * sheet. The constructor builds the widgets once; refresh() then copies the manager's texts into
 * the labels, first at construction and again on each changed signal. A button click only calls
 * the manager and writes no label itself, so a new detection result shows up through that signal.
 */
#include "settings/views/LameInstallerSheet.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/TypeScale.h"
#include "streaming/LameManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kWidth = 520;

// Made without a parent: the layout it is added to gives it one. Wrapping lets a long paragraph
// grow downwards inside the fixed sheet width.
QLabel* secondaryText(const QString& text, const TextStyle& style)
{
    QLabel* label = TypeScale::label(text, style, namedColor(NamedColor::secondaryLabel), nullptr);
    label->setWordWrap(true);
    return label;
}

} // namespace

LameInstallerSheet::LameInstallerSheet(LameManager& lame, QWidget* parent)
    : QDialog(parent)
    , m_lame(lame)
{
    QLabel* title = TypeScale::label(kTitle, TypeScale::title3.weighted(QFont::DemiBold), namedColor(NamedColor::primaryLabel), nullptr);
    title->setContentsMargins(24, 24, 24, 12);
    QVBoxLayout* outer = beginSheet(*this, kTitle, QSize(kWidth, 320), QSize(kWidth, 380), title);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(16);
    column->addWidget(secondaryText(QStringLiteral("Kestovane uses the external LAME encoder for live MP3 streams. AAC works "
                                                   "without any extra install, but MP3 needs LAME available on this computer."),
        TypeScale::body));
    // Starts empty; refresh() at the end of the constructor puts in the first status.
    m_status = secondaryText(QString(), TypeScale::caption);
    column->addWidget(m_status);
    column->addWidget(lameCommandsSection());
    column->addWidget(lameInstallerActions());
    column->addWidget(secondaryText(QStringLiteral("After installing the lame package, press Refresh Detection."), TypeScale::caption));
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"));
    // In a dialog, Return presses the default button. The other buttons switch autoDefault off, so
    // none of them takes over that role when it gets the focus.
    m_close->setDefault(true);
    m_close->setAutoDefault(true);
    closeRow->addWidget(m_close);
    column->addLayout(closeRow);
    outer->addWidget(body);
    setFixedWidth(kWidth);
    // The forced detection belongs to this button. Escape goes through QDialog's reject() and
    // closes the sheet without one.
    connect(m_close, &QPushButton::clicked, this, [this] {
        m_lame.refreshAvailability(true);
        accept();
    });
    // Connected once the sections above have made their labels, because refresh() uses all three
    // without a null check.
    connect(&m_lame, &LameManager::changed, this, &LameInstallerSheet::refresh);
    refresh();
}

QWidget* LameInstallerSheet::lameCommandsSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(TypeScale::label(QStringLiteral("Install Command"), TypeScale::callout.weighted(QFont::DemiBold),
        namedColor(NamedColor::primaryLabel), nullptr));
    column->addWidget(lameCommandRow(m_installCommand, m_copyInstall));
    column->addWidget(lameCommandRow(m_versionCommand, m_copyVersion));
    connect(m_copyInstall, &QPushButton::clicked, this, [this] { m_lame.copyInstallCommand(); });
    connect(m_copyVersion, &QPushButton::clicked, this, [this] { m_lame.copyVersionCommand(); });
    return section;
}

// Both pointers are out parameters bound to members. They are set on return, which
// lameCommandsSection() relies on when it connects the copy buttons afterwards.
QWidget* LameInstallerSheet::lameCommandRow(QLabel*& command, QPushButton*& copy)
{
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    command = new QLabel;
    // Plain text keeps characters such as < or & in a command as typed, where automatic detection
    // could take them for markup.
    command->setTextFormat(Qt::PlainText);
    QFont mono = TypeScale::fixedWidthFont();
    mono.setPixelSize(12);
    command->setFont(mono);
    command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(command, 1);
    copy = new QPushButton(QStringLiteral("Copy"));
    copy->setAutoDefault(false);
    row->addWidget(copy);
    return line;
}

QWidget* LameInstallerSheet::lameInstallerActions()
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_download = new QPushButton(QStringLiteral("Open Official Download"));
    m_refresh = new QPushButton(QStringLiteral("Refresh Detection"));
    for (QPushButton* button : {m_download, m_refresh}) {
        button->setAutoDefault(false);
        row->addWidget(button);
    }
    row->addStretch(1);
    connect(m_download, &QPushButton::clicked, this, [this] { m_lame.openDownloadPage(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_lame.refreshAvailability(true); });
    return actions;
}

// Needs the labels to exist. The install command is a constant of LameManager; the status and the
// version command are asked for again on each call.
void LameInstallerSheet::refresh()
{
    m_status->setText(m_lame.statusText());
    m_installCommand->setText(LameManager::kInstallCommand);
    m_versionCommand->setText(m_lame.versionCommand());
}

} // namespace kestovane
