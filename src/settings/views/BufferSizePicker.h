#pragma once

#include "audio/AudioInputBufferSize.h"

#include <QComboBox>

#include <functional>

namespace kestovane {

// A capture buffer picker: "128 samples", "256 samples" and "512 samples", bound to a setting
// by a read and a write function. Main thread only.
class BufferSizePicker final : public QComboBox {
    Q_OBJECT
public:
    BufferSizePicker(std::function<AudioInputBufferSize()> read, std::function<void(AudioInputBufferSize)> write,
        QWidget* parent = nullptr);

    // Chooses the entry at `index` as the operator does.
    void choose(int index);

public slots:
    void refresh();

private:
    std::function<AudioInputBufferSize()> m_read;
    std::function<void(AudioInputBufferSize)> m_write;
};

} // namespace kestovane
