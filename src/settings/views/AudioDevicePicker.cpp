/*
 * Keeps a combo box in step with the engine's device list and with a setting reached through two
 * callbacks. List changes and the operator's choices both end in refresh(), which reads list and
 * setting anew, rebuilds the entries if needed and then moves the current entry. Changes that the
 * code itself makes to the box are made with its signals blocked.
 */
#include "settings/views/AudioDevicePicker.h"

#include "audio/AudioEngine.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QSignalBlocker>

namespace kestovane {

AudioDevicePicker::AudioDevicePicker(AudioEngine& engine, Direction direction, std::function<QString()> read,
    std::function<void(const QString&)> write, QWidget* parent)
    : QComboBox(parent)
    , m_engine(engine)
    , m_direction(direction)
    , m_read(std::move(read))
    , m_write(std::move(write))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sizes the box for 12 characters, so a long device name does not widen the page.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(12);
    setAccessibleName(QStringLiteral("Device"));
    const auto listChanged = direction == Direction::input ? &AudioEngine::inputDevicesChanged : &AudioEngine::outputDevicesChanged;
    connect(&engine, listChanged, this, &AudioDevicePicker::refresh);
    // Unlike currentIndexChanged, activated comes only from the operator, so showing a selection
    // cannot write it back.
    connect(this, &QComboBox::activated, this, &AudioDevicePicker::choose);
    refresh();
}

QList<AudioDeviceInfo> AudioDevicePicker::devices() const
{
    return m_direction == Direction::input ? m_engine.inputDevices() : m_engine.outputDevices();
}

void AudioDevicePicker::refresh()
{
    const QString selection = m_read();
    QList<AudioDeviceMenuItem> items = AudioDeviceMenu::audioDeviceMenuItems(selection, devices());
    // The count test catches a box whose entries do not match the stored items even though the
    // items are unchanged.
    if (items != m_items || selection != m_selection || count() != m_items.size()) {
        m_items = std::move(items);
        m_selection = selection;
        rebuild();
    }
    showSelection();
}

// The first entry tagged with the selection: "System Default" for the empty text.
void AudioDevicePicker::showSelection()
{
    // Without a matching tag the first entry is shown.
    int selected = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].tag == m_selection) {
            selected = i;
            break;
        }
    }
    if (currentIndex() != selected) {
        const QSignalBlocker blocker(this);
        setCurrentIndex(selected);
    }
}

void AudioDevicePicker::rebuild()
{
    ++m_rebuildCount;
    // clear() and the first addItem() move the current index, which observers would otherwise see
    // as selections.
    const QSignalBlocker blocker(this);
    clear();
    const QColor symbolColor = namedColor(NamedColor::secondaryLabel);
    for (const AudioDeviceMenuItem& item : m_items) {
        if (item.symbol.isEmpty()) {
            addItem(item.title, item.tag);
        } else {
            addItem(SymbolIcons::icon(item.symbol, symbolColor), item.title, item.tag);
        }
    }
}

void AudioDevicePicker::choose(int index)
{
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    // A copy: the write announces the new selection, whose observers refresh this picker and may
    // replace its items while the write still reads the tag.
    const QString tag = m_items[index].tag;
    m_write(tag);
    // Shows what the setting now holds, even if the write kept another value or announced nothing.
    refresh();
}

} // namespace kestovane
