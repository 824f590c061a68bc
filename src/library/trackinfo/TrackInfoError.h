#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace kestovane {

// Why a track information lookup gave nothing, with the text the operator may see. The first four
// cases are the service's own; `transport` and `decoding` carry what the HTTP client or the JSON
// reader reported, passed on unchanged.
struct TrackInfoError {
    enum class Case {
        api,            // the service answered with a status outside 200 to 299
        invalidRequest, // no address could be formed
        noCatalogMatch,
        noLyricsMatch,
        transport, // no answer: connection failure, time-out, an answer beyond the size cap
        decoding,  // an answer that is not the expected JSON
    };

    Case kind = Case::invalidRequest;
    // The text of `api`, `transport` and `decoding`; the others have a fixed description.
    QString message;

    static TrackInfoError api(QString message) { return {Case::api, std::move(message)}; }
    static TrackInfoError transport(QString message) { return {Case::transport, std::move(message)}; }
    static TrackInfoError decoding(QString message) { return {Case::decoding, std::move(message)}; }
    static TrackInfoError of(Case kind) { return {kind, {}}; }

    QString description() const;
    friend bool operator==(const TrackInfoError&, const TrackInfoError&) = default;
};

// A lookup's outcome: its value, or the error that stopped it.
template <typename Value>
struct TrackInfoAnswer {
    std::optional<Value> value;
    TrackInfoError error;

    static TrackInfoAnswer success(Value v) { return {std::move(v), {}}; }
    static TrackInfoAnswer failure(TrackInfoError e) { return {std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};

} // namespace kestovane
