#pragma once

#include <QString>
#include <QUrl>

// Where the chart and playlist readers find their pages: three base addresses, each a preference
// with a built-in https default (tests point them at their own server on 127.0.0.1). A stored
// value that is not https (or http on the loopback) is ignored. Every page address is one of these
// bases with a fixed path: text read from a page never becomes an address fetched here.
namespace kestovane {

inline constexpr char kChartAggregatorAddressKey[] = "Kestovane.Charts.AggregatorAddress";
inline constexpr char kBillboardAddressKey[] = "Kestovane.Charts.BillboardAddress";
inline constexpr char kMusicServicePagesAddressKey[] = "Kestovane.Charts.MusicServicePagesAddress";

// The chart-aggregation site.
QUrl chartAggregatorBaseURL();
// Billboard's web site.
QUrl billboardBaseURL();
// The music service's public web pages (playlist, embed and track pages).
QUrl musicServicePagesBaseURL();

// The music service's public page of one track: base + "/track/" + id.
QUrl musicServiceTrackURL(const QString& trackID);

} // namespace kestovane
