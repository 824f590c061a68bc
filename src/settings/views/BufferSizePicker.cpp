/*
 * Offers the capture buffer sizes as a combo box whose items carry the raw size value, and keeps
 * no copy of the setting. A choice goes out through the write function, then refresh reads the
 * setting back to decide what is shown.
 */
#include "settings/views/BufferSizePicker.h"

#include "settings/MicrophoneCardsPresenter.h"

#include <QSignalBlocker>

namespace kestovane {

BufferSizePicker::BufferSizePicker(std::function<AudioInputBufferSize()> read, std::function<void(AudioInputBufferSize)> write,
    QWidget* parent)
    : QComboBox(parent)
    , m_read(std::move(read))
    , m_write(std::move(write))
{
    for (const BufferSizeOption& option : MicrophoneCardsPresenter::bufferSizeOptions()) {
        addItem(option.title, rawValue(option.size));
    }
    setAccessibleName(QStringLiteral("Buffer"));
    connect(this, &QComboBox::activated, this, &BufferSizePicker::choose);
    refresh();
}

void BufferSizePicker::choose(int index)
{
    if (const auto size = audioInputBufferSizeFromRawValue(itemData(index).toInt())) {
        m_write(*size);
    }
    // Reading back after the write shows the setting as it now stands, even if the write didn't
    // take the chosen size or the index had none.
    refresh();
}

void BufferSizePicker::refresh()
{
    // A setting with no matching item gives -1 and clears the selection.
    const int index = findData(rawValue(m_read()));
    if (currentIndex() != index) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(index);
    }
}

} // namespace kestovane
