#include "analysis/AnalysisDiskStore.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace kestovane {

namespace {

const QString kAnalysesKey = QStringLiteral("analyses");
const QString kScansKey = QStringLiteral("scans");
const QString kAnalysisOrderKey = QStringLiteral("analysisOrder");
const QString kScanOrderKey = QStringLiteral("scanOrder");

bool waveformTimesAreFinite(const WaveformData& waveform)
{
    return std::isfinite(waveform.duration) && std::isfinite(waveform.audioStartSeconds)
        && std::isfinite(waveform.audioEndSeconds);
}

void moveToNewestEnd(QStringList& order, const QString& key)
{
    order.removeAll(key);
    order.append(key);
}

// The member under `key`: nothing when it is missing or null, false in `ok` when it holds another
// kind of value than `kind`.
std::optional<JsonNode> member(const JsonNode& object, const QString& key, JsonNode::Kind kind, bool& ok)
{
    const std::optional<JsonNode> value = object.member(key);
    if (!value || value->isNull()) {
        return std::nullopt;
    }
    if (value->kind() != kind) {
        ok = false;
        return std::nullopt;
    }
    return value;
}

// Decodes every entry of a key → record object; entries that do not decode are counted. A key
// written twice counts once, with its last value, as Qt's parser reads it.
template <typename Record, typename Decode, typename Insert>
void decodeEntries(const JsonNode& entries, Decode decode, Insert insert, AnalysisDiskStore::Decoded& result)
{
    QSet<QString> seen;
    seen.reserve(entries.size());
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        QString key = entries.keyAt(i).toString();
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        const JsonNode value = entries.valueAt(i);
        QString error;
        std::optional<Record> record;
        if (value.isObject()) {
            record = decodeRecord(value, decode, &error);
        } else {
            error = QStringLiteral("is not an object");
        }
        if (record) {
            insert(std::move(key), std::move(*record));
        } else if (result.skippedEntries++ == 0) {
            result.firstError = key + QStringLiteral(": ") + error;
        }
    }
}

// The text elements of an order array, the last occurrence of each key kept.
QStringList orderFrom(const JsonNode& array)
{
    QStringList keys;
    keys.reserve(array.size());
    QSet<QString> seen;
    seen.reserve(array.size());
    // Walked front to back once (an array of numbers is only cheap to walk that way), read back to front.
    std::vector<JsonNode> elements;
    elements.reserve(std::size_t(array.size()));
    for (const JsonNode element : array.elements()) {
        elements.push_back(element);
    }
    for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
        if (!element->isString()) {
            continue;
        }
        QString key = element->toString();
        if (!seen.contains(key)) {
            seen.insert(key);
            keys.append(std::move(key));
        }
    }
    std::reverse(keys.begin(), keys.end());
    return keys;
}

// The order restricted to the keys of the table, with keys the order lacks put first (oldest),
// so every stored entry has exactly one place.
template <typename Table>
QStringList completedOrder(const QStringList& order, const Table& table)
{
    QStringList kept;
    kept.reserve(table.size());
    QSet<QString> placed;
    for (const QString& key : order) {
        if (table.contains(key)) {
            kept.append(key);
            placed.insert(key);
        }
    }
    QStringList missing;
    for (auto entry = table.keyBegin(); entry != table.keyEnd(); ++entry) {
        if (!placed.contains(*entry)) {
            missing.append(*entry);
        }
    }
    return missing + kept;
}

// Bytes reserved per record when the file is written.
constexpr qsizetype kWaveformTextEstimate = 12 * 1024;
constexpr qsizetype kScanTextEstimate = 512;

template <typename Number>
void appendNumber(QByteArray& out, Number value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr - buffer);
}

void appendJsonString(QByteArray& out, const QString& text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char byte : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void appendKeyArray(QByteArray& out, const QStringList& keys)
{
    out += '[';
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonString(out, keys[i]);
    }
    out += ']';
}

// Every stored record passed the checks of insertAnalysis / insertScan or came from the file, so
// each one encodes.
void appendScan(QByteArray& out, const SilenceScanResult& scan)
{
    out += toCompactJson(encodeRecord(scan, &SilenceScanResult::encode).value_or(QJsonObject()));
}

// The form WaveformData::encode and AudioAnalysis::encode give, written directly.
void appendAnalysis(QByteArray& out, const AudioAnalysis& analysis)
{
    const WaveformData& waveform = analysis.waveform;
    out += "{\"waveform\":{\"samples\":[";
    for (std::size_t i = 0; i < waveform.samples.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendNumber(out, waveform.samples[i]);
    }
    out += "],\"duration\":";
    appendNumber(out, waveform.duration);
    out += ",\"audioStartSeconds\":";
    appendNumber(out, waveform.audioStartSeconds);
    out += ",\"audioEndSeconds\":";
    appendNumber(out, waveform.audioEndSeconds);
    out += "},\"scan\":";
    appendScan(out, analysis.scan);
    out += '}';
}

} // namespace

std::optional<AnalysisDiskStore::Decoded> AnalysisDiskStore::decode(const QByteArray& bytes)
{
    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(bytes);
    const JsonNode root = tree->root();
    if (!tree->ok() || !root.isObject()) {
        return std::nullopt;
    }
    bool ok = true;
    const std::optional<JsonNode> analyses = member(root, kAnalysesKey, JsonNode::Kind::Object, ok);
    const std::optional<JsonNode> scans = member(root, kScansKey, JsonNode::Kind::Object, ok);
    const std::optional<JsonNode> analysisOrder = member(root, kAnalysisOrderKey, JsonNode::Kind::Array, ok);
    const std::optional<JsonNode> scanOrder = member(root, kScanOrderKey, JsonNode::Kind::Array, ok);
    if (!ok) {
        return std::nullopt;
    }

    Decoded result;
    AnalysisDiskStore& store = result.store;
    if (analyses) {
        decodeEntries<AudioAnalysis>(
            *analyses, &AudioAnalysis::decode,
            [&store](const QString& key, AudioAnalysis analysis) {
                store.m_analyses.insert(key, std::make_shared<const AudioAnalysis>(std::move(analysis)));
            },
            result);
    }
    if (scans) {
        decodeEntries<SilenceScanResult>(
            *scans, &SilenceScanResult::decode,
            [&store](const QString& key, SilenceScanResult scan) { store.m_scans.insert(key, std::move(scan)); },
            result);
    }
    store.m_analysisOrder = analysisOrder ? orderFrom(*analysisOrder) : QStringList();
    store.m_scanOrder = scanOrder ? orderFrom(*scanOrder) : QStringList();
    store.normalizeOrders();
    store.trim();
    return result;
}

QByteArray AnalysisDiskStore::encode() const
{
    // Written as text directly: the waveform levels are most of the file, and going through
    // QJsonObject and QJsonDocument for them takes several times as long. Levels are floats and
    // are written as the shortest text that reads back to the same float, not to the same double.
    QByteArray out;
    out.reserve(qsizetype(m_analyses.size()) * kWaveformTextEstimate + qsizetype(m_scans.size()) * kScanTextEstimate);
    out += "{\"analyses\":{";
    bool first = true;
    for (auto entry = m_analyses.begin(); entry != m_analyses.end(); ++entry) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendJsonString(out, entry.key());
        out += ':';
        appendAnalysis(out, *entry.value());
    }
    out += "},\"scans\":{";
    first = true;
    for (auto entry = m_scans.begin(); entry != m_scans.end(); ++entry) {
        if (!first) {
            out += ',';
        }
        first = false;
        appendJsonString(out, entry.key());
        out += ':';
        appendScan(out, entry.value());
    }
    out += "},\"analysisOrder\":";
    appendKeyArray(out, m_analysisOrder);
    out += ",\"scanOrder\":";
    appendKeyArray(out, m_scanOrder);
    out += '}';
    return out;
}

std::optional<AudioAnalysis> AnalysisDiskStore::analysis(const QString& key) const
{
    if (const auto found = m_analyses.constFind(key); found != m_analyses.cend()) {
        return **found;
    }
    return std::nullopt;
}

std::optional<SilenceScanResult> AnalysisDiskStore::scan(const QString& key) const
{
    if (const auto found = m_analyses.constFind(key); found != m_analyses.cend()) {
        return (*found)->scan;
    }
    if (const auto found = m_scans.constFind(key); found != m_scans.cend()) {
        return *found;
    }
    return std::nullopt;
}

bool AnalysisDiskStore::insertAnalysis(AudioAnalysis analysis, const QString& key)
{
    // A level that is not finite would make the whole file impossible to write; silence is the
    // harmless reading of it.
    for (float& level : analysis.waveform.samples) {
        if (!std::isfinite(level)) {
            level = 0.0f;
        }
    }
    if (!waveformTimesAreFinite(analysis.waveform) || !analysis.scan.hasFiniteValues()) {
        return false;
    }
    m_scans.insert(key, analysis.scan);
    m_analyses.insert(key, std::make_shared<const AudioAnalysis>(std::move(analysis)));
    moveToNewestEnd(m_analysisOrder, key);
    moveToNewestEnd(m_scanOrder, key);
    trim();
    return true;
}

bool AnalysisDiskStore::insertScan(const SilenceScanResult& scan, const QString& key)
{
    if (!scan.hasFiniteValues()) {
        return false;
    }
    m_scans.insert(key, scan);
    moveToNewestEnd(m_scanOrder, key);
    trim();
    return true;
}

void AnalysisDiskStore::trim()
{
    while (m_analysisOrder.size() > maxAnalyses) {
        const QString evicted = m_analysisOrder.takeFirst();
        m_analyses.remove(evicted);
        // The scan stays while the scan order still holds it; one kept only for this analysis goes.
        if (!m_scanOrder.contains(evicted)) {
            m_scans.remove(evicted);
        }
    }
    while (m_scanOrder.size() > maxScans) {
        const QString evicted = m_scanOrder.takeFirst();
        if (!m_analyses.contains(evicted)) {
            m_scans.remove(evicted);
        }
    }
}

void AnalysisDiskStore::normalizeOrders()
{
    m_analysisOrder = completedOrder(m_analysisOrder, m_analyses);
    m_scanOrder = completedOrder(m_scanOrder, m_scans);
}

} // namespace kestovane
