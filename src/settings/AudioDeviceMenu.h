#pragma once

#include "platform/audio/AudioDeviceInfo.h"

#include <QList>
#include <QString>

namespace kestovane {

// One entry of a device picker's menu: what it shows and the device id it stores when chosen
// (empty for the system default).
struct AudioDeviceMenuItem {
    QString title;
    // Empty for the entries that are not a device.
    QString symbol;
    QString tag;

    bool operator==(const AudioDeviceMenuItem&) const = default;
};

// What a device picker lists. A stored device that is not connected stays chosen as "Current
// device" instead of being replaced by another; the devices keep the order they come in (the
// engine's, by name).
namespace AudioDeviceMenu {

inline const QString kSystemDefaultTitle = QStringLiteral("System Default");
inline const QString kCurrentDeviceTitle = QStringLiteral("Current device");
inline const QString kNoDevicesTitle = QStringLiteral("No devices found");

// The empty text, or the id of one of the devices.
bool isListed(const QString& selection, const QList<AudioDeviceInfo>& devices);
// "System Default"; "Current device" when the selection is not listed; then the devices, or
// "No devices found" (tagged empty) when there are none.
QList<AudioDeviceMenuItem> audioDeviceMenuItems(bool listed, const QString& selection, const QList<AudioDeviceInfo>& devices);
QList<AudioDeviceMenuItem> audioDeviceMenuItems(const QString& selection, const QList<AudioDeviceInfo>& devices);
AudioDeviceMenuItem audioDeviceMenuRow(const AudioDeviceInfo& device);
// A symbol after the first keyword found in the name, ignoring case: headphones, speakers and
// monitors, displays, the computer's own device, Bluetooth, USB; "hifispeaker.2" for the rest.
QString audioDeviceSymbolName(const QString& deviceName);

} // namespace AudioDeviceMenu

} // namespace kestovane
