#pragma once

#include <QString>

#include <cstdint>

namespace kestovane {

// One audio device as the sound server lists it: a sink (output) or a source (input). A card with
// both gives two devices, one of each.
struct AudioDeviceInfo {
    // The server's name for the sink or source ("alsa_output.usb-Focusrite_Scarlett_2i2-00...").
    // It stays the same across reconnections and restarts: settings store this.
    QString uniqueId;
    // What to show: the server's description ("Scarlett 2i2 Analog Stereo"), or
    // kUnknownDeviceName when the server gives none.
    QString name;
    // The server's number for the device: valid while this server runs, reused after a restart.
    std::uint32_t index = 0;
    bool isInput = false;
    int channelCount = 0;

    // Channels in one direction: the device's own count in its direction, 0 in the other.
    int channels(bool input) const { return input == isInput ? channelCount : 0; }

    bool operator==(const AudioDeviceInfo& other) const = default;
};

inline const QString kUnknownDeviceName = QStringLiteral("<Unknown Device Name>");

} // namespace kestovane
