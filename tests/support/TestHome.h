#pragma once

#include "platform/foundation/ManualClock.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kestovane::test {

// Points HOME, the XDG folders and TMPDIR at a fresh temporary folder for as long as it lives, so a
// test never touches the real home folder and tests can run in parallel.
class TestHome {
public:
    TestHome();
    ~TestHome();

    QString path() const { return m_dir.path(); }
    // A path inside the temporary home.
    QString file(const QString& relative) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_previous[6];
};

// Base fixture: a fresh home and a ManualClock installed as the shared clock.
class KestovaneTest : public ::testing::Test {
protected:
    KestovaneTest();
    ~KestovaneTest() override;

    TestHome home;
    ManualClock clock;
};

// Processes queued main-thread calls (results published with runOnMainThread).
void processEvents();

} // namespace kestovane::test
