#pragma once

#include "settings/FeedbackPayload.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/ServiceBaseAddress.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

namespace kestovane {

// Posts feedback records under the rules of every outside request (an address the application
// fetches, same-origin redirects, no cookies; see setOutsideRequestGuards). A request is never cancelled by whoever started it: it ends by its
// answer or its time-out, and its completion runs then. The response body is not read beyond a
// few kilobytes. Main thread only; the time-out runs on the Clock.
class FeedbackSender : public QObject {
    Q_OBJECT
public:
    static constexpr double kTimeoutSeconds = 60;
    static constexpr qint64 kResponseCap = 4096;

    explicit FeedbackSender(QObject* parent = nullptr);
    ~FeedbackSender() override;

    void setTimeoutSeconds(double seconds) { m_timeoutSeconds = seconds; }

    // Delivered: the answer is an HTTP status from 200 to 299.
    void send(const FeedbackPayload& payload, std::function<void(bool delivered)> completion);

private:
    QNetworkAccessManager* m_network = nullptr;
    double m_timeoutSeconds = kTimeoutSeconds;
};

} // namespace kestovane
