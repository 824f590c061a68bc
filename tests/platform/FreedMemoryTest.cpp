#include "platform/foundation/FreedMemory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace kestovane {
namespace {

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return -1;
}

// Many small values freed below one that stays (as an import leaves the heap): the heap keeps
// their pages until they are given back.
TEST(FreedMemoryTest, PagesOfFreedSmallValuesGoBackToTheSystem)
{
#ifndef __GLIBC__
    GTEST_SKIP() << "only the GNU C library keeps freed pages this way";
#endif
    if (residentBytes() < 0) {
        GTEST_SKIP() << "no /proc/self/status";
    }
    constexpr std::size_t kBlocks = 200000;
    constexpr std::size_t kBlockBytes = 320; // 64 MB in all
    std::vector<std::unique_ptr<char[]>> blocks(kBlocks);
    for (auto& block : blocks) {
        block = std::make_unique<char[]>(kBlockBytes); // written, so resident
    }
    const auto stays = std::make_unique<char[]>(kBlockBytes);
    blocks.clear();
    const qint64 beforeReturn = residentBytes();
    returnFreedMemoryToSystem();
    const qint64 afterReturn = residentBytes();
    EXPECT_GT(beforeReturn - afterReturn, qint64(kBlocks * kBlockBytes / 2))
        << "resident before " << beforeReturn << ", after " << afterReturn;
    (void)stays;
}

} // namespace
} // namespace kestovane
