/*
 * Keeps the sound server's outputs, inputs and monitors current for the main thread, although the
 * replies arrive on a connection thread. A watcher gathers the answers to three requests into one
 * reading and posts it; the owner then fills in missing names, drops defaults that are not listed
 * and swaps in the new state. Each posted result carries its watcher's serial, and one from an
 * earlier watcher is ignored. A lost connection empties the lists and starts a timer, which builds
 * the next watcher.
 */
#include "platform/audio/AudioDevices.h"

#include "platform/audio/PulseConnection.h"
#include "platform/foundation/SerialQueue.h"

#include <pulse/introspect.h>

#include <QPointer>

#include <algorithm>

namespace kestovane {

namespace {
QString textOf(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}
} // namespace

// The connection-thread side: reads the lists when the connection is ready and after every
// device or server event, and hands each complete reading to the main thread. Readings asked for
// while one is under way are folded into one more reading after it.
class AudioDevices::Watcher {
public:
    Watcher(AudioDevices& owner, std::uint64_t serial, const QString& serverAddress)
        : m_owner(&owner)
        , m_serial(serial)
        , m_connection(serverAddress)
    {
        m_connection.setStateHandler([this](PulseConnection::State state) { onState(state); });
        // Server events are included because a moved default is announced as a server change, not
        // as a sink or source change.
        m_connection.setEventHandler([this](pa_subscription_event_type_t, std::uint32_t) { startReading(); },
            pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER));
    }

    void open() { m_connection.open(); }

    void refresh()
    {
        // Before the connection is ready there is nothing to do, since onState() starts a reading
        // once it is. The lock keeps the connection thread's callbacks away from the reading
        // fields.
        if (m_connection.isReady()) {
            PulseConnection::Lock lock(m_connection);
            startReading();
        }
    }

private:
    // --- Connection thread, lock held ---
    void onState(PulseConnection::State state)
    {
        if (state == PulseConnection::State::ready) {
            startReading();
        } else if (state == PulseConnection::State::failed) {
            // Text and serial are copied now: the handler runs later on the main thread, when this
            // watcher may be gone.
            const QString reason = m_connection.errorText();
            post([serial = m_serial, reason](AudioDevices& owner) { owner.handleConnectionLost(serial, reason); });
        }
    }

    void startReading()
    {
        if (m_reading) {
            // Replies already received may predate this event, so the running reading cannot stand
            // for it.
            m_readAgain = true;
            return;
        }
        m_reading = true;
        m_readAgain = false;
        m_current = {};
        // Set in full before the first request, as release() may count a refused one down at once:
        // with one refusal, 3 drops to 2 and the other two replies bring it to 0.
        m_pending = 3;
        pa_context* context = m_connection.context();
        release(pa_context_get_server_info(context, &Watcher::onServerInfo, this));
        release(pa_context_get_sink_info_list(context, &Watcher::onSinkInfo, this));
        release(pa_context_get_source_info_list(context, &Watcher::onSourceInfo, this));
    }

    void release(pa_operation* operation)
    {
        if (operation) {
            // Gives up only this reference; the request goes on and its callback still comes.
            pa_operation_unref(operation);
        } else {
            partDone(); // refused: the connection is going; its failure is reported on its own
        }
    }

    void partDone()
    {
        if (--m_pending > 0) {
            return;
        }
        post([serial = m_serial, reading = std::move(m_current)](AudioDevices& owner) mutable {
            owner.handleReading(serial, std::move(reading));
        });
        m_current = {};
        // Cleared before startReading(), which would otherwise only set m_readAgain and return.
        m_reading = false;
        if (m_readAgain) {
            startReading();
        }
    }

    static void onServerInfo(pa_context*, const pa_server_info* info, void* userdata)
    {
        auto* self = static_cast<Watcher*>(userdata);
        // A failed request gives a null info. The part is still counted, or m_reading would stay
        // set and later events could not start a reading.
        if (info) {
            self->m_current.defaultOutput = textOf(info->default_sink_name);
            self->m_current.defaultInput = textOf(info->default_source_name);
            self->m_current.serverDescription = QStringLiteral("%1 %2").arg(textOf(info->server_name), textOf(info->server_version)).trimmed();
        }
        self->partDone();
    }

    static void onSinkInfo(pa_context*, const pa_sink_info* info, int endOfList, void* userdata)
    {
        auto* self = static_cast<Watcher*>(userdata);
        // Two sinks make three calls: two with 0 that append, then one with a non-zero value and
        // no usable info that counts the part done.
        if (endOfList != 0) {
            self->partDone();
            return;
        }
        self->m_current.outputs.append({textOf(info->name), textOf(info->description), info->index, false, int(info->sample_spec.channels)});
    }

    static void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata)
    {
        auto* self = static_cast<Watcher*>(userdata);
        if (endOfList != 0) {
            self->partDone();
            return;
        }
        // An ordinary source has PA_INVALID_INDEX in monitor_of_sink; a monitor has the index of
        // its sink.
        const AudioDeviceInfo device{textOf(info->name), textOf(info->description), info->index, true, int(info->sample_spec.channels)};
        (info->monitor_of_sink == PA_INVALID_INDEX ? self->m_current.inputs : self->m_current.monitors).append(device);
    }

    void post(std::function<void(AudioDevices&)> handler)
    {
        runOnMainThread([owner = m_owner, handler = std::move(handler)] {
            if (owner) {
                handler(*owner);
            }
        });
    }

    const QPointer<AudioDevices> m_owner;
    const std::uint64_t m_serial;
    bool m_reading = false;
    bool m_readAgain = false;
    int m_pending = 0;
    Reading m_current;
    // Last: it goes first, so no callback runs while the members above are destroyed.
    PulseConnection m_connection;
};

AudioDevices::AudioDevices(QObject* parent)
    : AudioDevices(Options{}, parent)
{
}

AudioDevices::AudioDevices(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_statusText(QStringLiteral("Connecting to the sound server…"))
{
    connectToServer();
}

AudioDevices::~AudioDevices()
{
    // The timer's callback uses this object, so it must not fire after destruction.
    Clock::shared().cancel(std::exchange(m_reconnectTimer, kNoTimer));
    m_watcher.reset();
}

std::optional<AudioDeviceInfo> AudioDevices::outputDevice(const QString& uniqueId) const
{
    for (const AudioDeviceInfo& device : m_outputs) {
        if (device.uniqueId == uniqueId) {
            return device;
        }
    }
    return std::nullopt;
}

std::optional<AudioDeviceInfo> AudioDevices::inputDevice(const QString& uniqueId) const
{
    // Monitors are not searched: the id of one gives nullopt here although monitorSources() lists
    // it.
    for (const AudioDeviceInfo& device : m_inputs) {
        if (device.uniqueId == uniqueId) {
            return device;
        }
    }
    return std::nullopt;
}

void AudioDevices::refresh()
{
    // There is no watcher between a lost connection and the next attempt; a refresh then does
    // nothing and does not hasten the retry.
    if (m_watcher) {
        m_watcher->refresh();
    }
}

void AudioDevices::connectToServer()
{
    m_reconnectTimer = kNoTimer;
    m_watcher.reset();
    // The new serial outdates whatever the old watcher had already posted: a reading with serial 1
    // that arrives once m_serial is 2 is dropped.
    m_watcher = std::make_unique<Watcher>(*this, ++m_serial, m_options.serverAddress);
    m_watcher->open();
}

void AudioDevices::handleReading(std::uint64_t serial, Reading reading)
{
    if (serial != m_serial) {
        return;
    }
    nameUnnamedDevices(reading.outputs);
    nameUnnamedDevices(reading.inputs);
    nameUnnamedDevices(reading.monitors);
    // A sink's monitor may be the server's default source; it is not offered as an input.
    const auto listed = [](const QList<AudioDeviceInfo>& devices, const QString& id) {
        return std::any_of(devices.begin(), devices.end(), [&id](const AudioDeviceInfo& device) { return device.uniqueId == id; });
    };
    // After these two checks a default id is either empty or found in its list.
    if (!listed(reading.inputs, reading.defaultInput)) {
        reading.defaultInput.clear();
    }
    if (!listed(reading.outputs, reading.defaultOutput)) {
        reading.defaultOutput.clear();
    }
    // setState() does not compare serverDescription itself; a new server name or version counts as
    // a change through this text.
    const QString text = QStringLiteral("Connected to %1").arg(reading.serverDescription);
    setState(ServerStatus::connected, text, std::move(reading));
}

void AudioDevices::handleConnectionLost(std::uint64_t serial, const QString& reason)
{
    // The serial moves on only at the next attempt, so a second report from the same watcher would
    // still match; the missing watcher shows that the first was handled and a timer is set.
    if (serial != m_serial || !m_watcher) {
        return;
    }
    m_watcher.reset();
    setState(ServerStatus::unavailable, QStringLiteral("No sound server is reachable (%1)").arg(reason), {});
    m_reconnectTimer = Clock::shared().after(m_options.reconnectSeconds, [this] { connectToServer(); }, this);
}

void AudioDevices::nameUnnamedDevices(QList<AudioDeviceInfo>& devices)
{
    for (AudioDeviceInfo& device : devices) {
        if (!device.name.isEmpty()) {
            m_knownNames.insert(device.uniqueId, device.name);
        } else {
            // The placeholder is not remembered, so a description read later replaces it.
            device.name = m_knownNames.value(device.uniqueId, kUnknownDeviceName);
        }
    }
}

void AudioDevices::setState(ServerStatus status, const QString& text, Reading reading)
{
    // Compared before the moves below overwrite the old state. Devices compare by all their
    // fields, so a new index alone counts as a change.
    const bool changed = status != m_status || text != m_statusText || reading.outputs != m_outputs || reading.inputs != m_inputs
        || reading.monitors != m_monitors || reading.defaultOutput != m_defaultOutput || reading.defaultInput != m_defaultInput;
    m_status = status;
    m_statusText = text;
    m_outputs = std::move(reading.outputs);
    m_inputs = std::move(reading.inputs);
    m_monitors = std::move(reading.monitors);
    m_defaultOutput = std::move(reading.defaultOutput);
    m_defaultInput = std::move(reading.defaultInput);
    // Emitted last, so that slots reading the lists see the new state.
    if (changed) {
        emit devicesChanged();
    }
}

} // namespace kestovane
