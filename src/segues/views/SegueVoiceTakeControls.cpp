/*
 * Builds a caption and a status line beside one button, and fills all three from the model and the
 * take in refresh(). A click only asks the take to toggle recording; the new title, colour and
 * enabled state come back through the signals that run refresh() again.
 */
#include "segues/views/SegueVoiceTakeControls.h"

#include "platform/views/NamedColor.h"
#include "platform/views/ReservedWidth.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "segues/SegueEditorModel.h"
#include "segues/SegueVoiceTake.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

SegueVoiceTakeControls::SegueVoiceTakeControls(SegueEditorModel& model, SegueVoiceTake& take, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_take(take)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* captions = new QVBoxLayout();
    captions->setSpacing(2);
    m_caption = TypeScale::label(QString(), TypeScale::caption.digits().weighted(QFont::DemiBold), this);
    m_caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status = TypeScale::label(QString(), TypeScale::caption2, namedColor(NamedColor::secondaryLabel), this);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The same width as the cut in refresh(), so a longer status text never widens the row.
    m_status->setFixedWidth(statusWidth);
    captions->addWidget(m_caption);
    captions->addWidget(m_status);
    row->addLayout(captions);
    m_button = new QPushButton(this);
    // Otherwise Enter in a surrounding dialog could press this button and toggle a recording.
    m_button->setAutoDefault(false);
    row->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, &m_take, &SegueVoiceTake::toggleVoiceTrackRecording);
    connect(&m_model, &SegueEditorModel::stateChanged, this, &SegueVoiceTakeControls::refresh);
    connect(&m_take, &SegueVoiceTake::buttonStateChanged, this, &SegueVoiceTakeControls::refresh);
    // The labels and the button are created without text, so they need this first fill.
    refresh();
}

void SegueVoiceTakeControls::refresh()
{
    const bool recording = m_model.isRecordingVoiceTrack();
    m_caption->setText(recording ? SegueVoiceTake::formatVoiceTrackElapsed(m_model.voiceTrackRecordingDuration())
                                 : QStringLiteral("Record VT"));
    TypeScale::setTextColor(m_caption, namedColor(recording ? NamedColor::red : NamedColor::secondaryLabel));
    // One line: a long failure text is cut at its end, with the whole text as the tooltip.
    const QString status = m_model.voiceTrackStatusText();
    // Measured with the label's own font, since the cut depends on it.
    m_status->setText(m_status->fontMetrics().elidedText(status, Qt::ElideRight, statusWidth));
    m_status->setToolTip(status);

    const QString title = recording ? QStringLiteral("Stop") : QStringLiteral("Record");
    // Icon and style sheet are rebuilt only when the title switches, not at each update of the
    // elapsed time. A new button has no title, so the first refresh always gets in here.
    if (m_button->text() != title) {
        m_button->setText(title);
        m_button->setIcon(SymbolIcons::icon(recording ? QStringLiteral("stop.fill") : QStringLiteral("record.circle"),
            QColor(Qt::white)));
        const QColor tint = namedColor(recording ? NamedColor::red : NamedColor::purple);
        // %1 is the recording or idle tint; %2 and %3 are the colours of the disabled button.
        m_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px;"
                                               " padding: 3px 12px; } QPushButton:disabled { background: %2; color: %3; }")
                                    .arg(styleSheetColor(tint), styleSheetColor(namedColor(NamedColor::controlBackground)),
                                        styleSheetColor(namedColor(NamedColor::tertiaryLabel))));
        ReservedWidth::holdForTexts(*m_button, {QStringLiteral("Stop"), QStringLiteral("Record")});
    }
    // Outside the title check, because the enabled state can change while the title stays the
    // same.
    m_button->setEnabled(m_take.isButtonEnabled());
}

} // namespace kestovane
