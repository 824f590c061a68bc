/*
 * Supplies one constant table of slider descriptions, built at the first call and kept until the
 * program ends. MicEditorView::addSlidersOf() picks the rows whose card text equals a card's title
 * and adds them in table order, so a renamed card must change in both places or it loses its
 * sliders.
 */
#include "microphone/views/MicEditorControl.h"

namespace kestovane {

const std::vector<MicEditorSlider>& micEditorSliders()
{
    // These are defined before the table because its rows copy them. The plus flag always shows a
    // sign: 3 reads "+3.0 dB" and 0 reads "+0.0 dB".
    static const QString dB = QStringLiteral("%.1f dB");
    static const QString signedDB = QStringLiteral("%+.1f dB");
    static const QString ms = QStringLiteral("%.0f ms");
    static const QString live = QStringLiteral("Live Input");
    static const QString dynamics = QStringLiteral("Dynamics");
    static const QString limiter = QStringLiteral("Limiter");
    static const QString tone = QStringLiteral("Tone");
    static const QString ambience = QStringLiteral("Ambience");
    static const QString ducking = QStringLiteral("Program Ducking");
    // Property names are string literals, so the bare pointers in the rows stay valid for as long
    // as the table does.
    static const char* compressing = "micCompressionEnabled";
    // Ranges are in the property's own unit, and only the display is scaled: an attack of 0.001 to
    // 0.08 with scale 1000 reads "1 ms" to "80 ms". Card and title together must be unique,
    // because the view finds a slider by both; "Release" stands under Dynamics and under Limiter.
    // A percent sign is doubled in a printf format to print one.
    static const std::vector<MicEditorSlider> sliders{
        {live, QStringLiteral("Mic Boost"), "micBoostDB", -12, 36, 0.5, signedDB, 1, NamedColor::red, nullptr},
        {live, QStringLiteral("Input Trim"), "inputGainDB", -18, 18, 0.5, signedDB, 1, NamedColor::orange, nullptr},
        {dynamics, QStringLiteral("Threshold"), "micCompressionThresholdDB", -36, -6, 0.5, dB, 1, NamedColor::orange, compressing},
        {dynamics, QStringLiteral("Ratio"), "micCompressionRatio", 1, 8, 0.1, QStringLiteral("%.1f:1"), 1, NamedColor::orange, compressing},
        {dynamics, QStringLiteral("Attack"), "micCompressionAttack", 0.001, 0.08, 0.001, ms, 1000, NamedColor::pink, compressing},
        {dynamics, QStringLiteral("Release"), "micCompressionRelease", 0.03, 0.5, 0.01, ms, 1000, NamedColor::pink, compressing},
        {dynamics, QStringLiteral("Knee"), "micCompressionKneeDB", 0, 18, 0.5, dB, 1, NamedColor::orange, compressing},
        {dynamics, QStringLiteral("Output Makeup"), "micCompressionMakeupDB", 0, 12, 0.5, signedDB, 1, NamedColor::orange, compressing},
        {dynamics, QStringLiteral("Compression Mix"), "micCompressionMix", 0, 100, 1, QStringLiteral("%.0f%%"), 1, NamedColor::pink, compressing},
        {dynamics, QStringLiteral("Output Boost"), "micOutputBoostDB", 0, 18, 0.5, signedDB, 1, NamedColor::red, nullptr},
        {limiter, QStringLiteral("Ceiling"), "micLimiterCeilingDB", -6, -0.3, 0.1, QStringLiteral("%.1f dBFS"), 1, NamedColor::red, "micLimiterEnabled"},
        {limiter, QStringLiteral("Release"), "micLimiterRelease", 0.02, 0.5, 0.01, ms, 1000, NamedColor::pink, "micLimiterEnabled"},
        {tone, QStringLiteral("Low Body"), "micLowEQDB", -12, 12, 0.5, signedDB, 1, NamedColor::blue, nullptr},
        {tone, QStringLiteral("Mid Presence"), "micMidEQDB", -12, 12, 0.5, signedDB, 1, NamedColor::green, nullptr},
        {tone, QStringLiteral("High Air"), "micHighEQDB", -12, 12, 0.5, signedDB, 1, NamedColor::purple, nullptr},
        {ambience, QStringLiteral("Room Mix"), "micReverbMix", 0, 35, 1, QStringLiteral("%.0f%%"), 1, NamedColor::indigo, nullptr},
        {ambience, QStringLiteral("Room Size"), "micReverbTime", 0.08, 1.2, 0.01, QStringLiteral("%.2f s"), 1, NamedColor::indigo, nullptr},
        {ducking, QStringLiteral("Strength"), "micDuckingStrength", 0, 24, 0.5, dB, 1, NamedColor::orange, "micDuckingEnabled"},
        {ducking, QStringLiteral("Ducking Fade"), "micDuckingFade", 0.01, 0.4, 0.01, ms, 1000, NamedColor::orange, "micDuckingEnabled"},
    };
    return sliders;
}

} // namespace kestovane
