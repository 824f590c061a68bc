#pragma once

#include <QString>
#include <QUrl>

// Where the track information lookups send their requests: three base addresses, each a preference
// with a built-in https default (tests point them at their own server on 127.0.0.1). A stored value
// that is not https (or http on the loopback) is ignored. Every request is one of these bases with
// a fixed path and encoded items: text from an answer never becomes an address fetched here.
namespace kestovane {

inline constexpr char kCatalogSearchAddressKey[] = "Kestovane.TrackInfo.CatalogSearchAddress";
inline constexpr char kLRCLIBAddressKey[] = "Kestovane.TrackInfo.LRCLIBAddress";
inline constexpr char kFallbackLyricsAddressKey[] = "Kestovane.TrackInfo.FallbackLyricsAddress";

// The fallback lyrics service's label, shown as the source of its lyrics.
inline constexpr char kFallbackLyricsLabel[] = "Lyrics.ovh";

// The public catalog search service.
QUrl catalogSearchBaseURL();
// LRCLIB.
QUrl lrclibBaseURL();
// The fallback lyrics service.
QUrl fallbackLyricsBaseURL();

} // namespace kestovane
