#pragma once

#include "platform/views/NamedColor.h"

#include <QString>

#include <vector>

namespace kestovane {

// One slider of the microphone editor: its title, the AudioSettings property it shows and writes,
// its range and step (the property's clamp range), the printf format of its value (of the value ×
// scale: 1000 shows seconds as milliseconds), its tint, and the Bool property that enables it
// (none: always enabled).
struct MicEditorSlider {
    QString card;
    QString title;
    const char* property;
    double minimum;
    double maximum;
    double step;
    QString format;
    double scale;
    NamedColor tint;
    const char* enabledBy;
};

// Every slider of the editor, card by card in the order they stand.
const std::vector<MicEditorSlider>& micEditorSliders();

} // namespace kestovane
