/*
 * Turns the stored device id and the connected devices into the rows of a picker. The shorter
 * audioDeviceMenuItems works out whether the id is listed and passes that to the longer one, which
 * puts the fixed entries first and gets each device's row from audioDeviceMenuRow.
 */
#include "settings/AudioDeviceMenu.h"

#include <algorithm>
#include <utility>

namespace kestovane::AudioDeviceMenu {

bool isListed(const QString& selection, const QList<AudioDeviceInfo>& devices)
{
    // An empty selection is the system default, so it counts as listed and adds no "Current
    // device" row.
    return selection.isEmpty()
        || std::any_of(devices.begin(), devices.end(), [&](const AudioDeviceInfo& device) { return device.uniqueId == selection; });
}

QList<AudioDeviceMenuItem> audioDeviceMenuItems(bool listed, const QString& selection, const QList<AudioDeviceInfo>& devices)
{
    QList<AudioDeviceMenuItem> items{{kSystemDefaultTitle, {}, {}}};
    if (!listed) {
        // Tagged with the stored id, so the picker still has a row that matches its selection.
        items.append({kCurrentDeviceTitle, {}, selection});
    }
    if (devices.isEmpty()) {
        items.append({kNoDevicesTitle, {}, {}});
        return items;
    }
    for (const AudioDeviceInfo& device : devices) {
        items.append(audioDeviceMenuRow(device));
    }
    return items;
}

QList<AudioDeviceMenuItem> audioDeviceMenuItems(const QString& selection, const QList<AudioDeviceInfo>& devices)
{
    return audioDeviceMenuItems(isListed(selection, devices), selection, devices);
}

AudioDeviceMenuItem audioDeviceMenuRow(const AudioDeviceInfo& device)
{
    const QString name = device.name.isEmpty() ? kUnknownDeviceName : device.name;
    return {name, audioDeviceSymbolName(name), device.uniqueId};
}

QString audioDeviceSymbolName(const QString& deviceName)
{
    // The order decides when several keywords match: "USB Headphones" gets "headphones", because
    // "headphone" is tried before "usb".
    static const std::pair<const char*, const char*> kKeywords[] = {
        {"headphone", "headphones"},
        {"airpod", "headphones"},
        {"speaker", "hifispeaker"},
        {"monitor", "hifispeaker"},
        {"hdmi", "display"},
        {"display", "display"},
        {"built-in", "macbook"},
        {"macbook", "macbook"},
        {"bluetooth", "wave.3.right"},
        {"usb", "cable.connector"},
    };
    const QString lowered = deviceName.toLower();
    for (const auto& [keyword, symbol] : kKeywords) {
        if (lowered.contains(QLatin1String(keyword))) {
            return QString::fromLatin1(symbol);
        }
    }
    return QStringLiteral("hifispeaker.2");
}

} // namespace kestovane::AudioDeviceMenu
