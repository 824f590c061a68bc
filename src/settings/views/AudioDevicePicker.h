#pragma once

#include "settings/AudioDeviceMenu.h"

#include <QComboBox>

#include <functional>

namespace kestovane {

class AudioEngine;

// A device picker bound to a device-id setting: the menu of AudioDeviceMenu over the engine's
// output or input list. Choosing an entry writes its tag through `write`; the picker stores
// nothing. It is rebuilt only when the list or the bound value really changed (the engine also
// announces unchanged readings), never while painting.
//
// Main thread only.
class AudioDevicePicker final : public QComboBox {
    Q_OBJECT
public:
    enum class Direction { output, input };

    AudioDevicePicker(AudioEngine& engine, Direction direction, std::function<QString()> read,
        std::function<void(const QString&)> write, QWidget* parent = nullptr);

    const QList<AudioDeviceMenuItem>& items() const { return m_items; }
    QString selection() const { return m_selection; }
    // How often the menu was built, the first time included.
    int rebuildCount() const { return m_rebuildCount; }
    // Chooses the entry at `index` as the operator does.
    void choose(int index);

public slots:
    // Reads the list and the bound value again.
    void refresh();

private:
    QList<AudioDeviceInfo> devices() const;
    void rebuild();
    void showSelection();

    AudioEngine& m_engine;
    const Direction m_direction;
    std::function<QString()> m_read;
    std::function<void(const QString&)> m_write;
    QList<AudioDeviceMenuItem> m_items;
    QString m_selection;
    int m_rebuildCount = 0;
};

} // namespace kestovane
