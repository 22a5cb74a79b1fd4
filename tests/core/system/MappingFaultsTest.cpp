// A mapping of a file that is cut short in place while a library reads it: Qt's font engine maps
// the font files the program hands it and keeps them mapped while it draws. A read past the new
// end used to end the program with SIGBUS; it reads zeros, and the library takes the font for a
// damaged one. Any other SIGBUS ends the program as before.
#include "system/MappingFaults.h"
#include "support/InPlaceWrites.h"
#include "support/TestEnvironment.h"
#include "systemfonts/FontRegistry.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vantyr;
using vantyr::testing::cutInPlace;

namespace {

constexpr qsizetype kPage = 4096;

// A file of `pages` pages of 0xab at `path`, mapped read-only: `shared` as memory shared between
// processes is, else privately as a font library maps a font.
const volatile unsigned char* mapFile(const QString& path, int pages, bool shared)
{
    if (!vantyr::testing::writeFile(path, QByteArray(pages * kPage, char(0xab)))) {
        return nullptr;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    void* mapped =
        ::mmap(nullptr, size_t(pages * kPage), PROT_READ, shared ? MAP_SHARED : MAP_PRIVATE, fd, 0);
    ::close(fd);
    return mapped == MAP_FAILED ? nullptr : static_cast<const volatile unsigned char*>(mapped);
}

bool isMapped(const QString& path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

} // namespace

class MappingFaultsTest : public vantyr::testing::IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        mappingfaults::install();
        FontRegistry::resetSharedForTesting();
    }
    void TearDown() override
    {
        FontRegistry::resetSharedForTesting();
        IsolatedTest::TearDown();
    }
};

TEST_F(MappingFaultsTest, PagesPastTheEndOfAFileCutShortReadAsZeros)
{
    const QString path = env().path(QStringLiteral("mapped.bin"));
    const volatile unsigned char* bytes = mapFile(path, 4, false);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(int(bytes[3 * kPage]), 0xab);
    const quint64 before = mappingfaults::replacedPages();
    ASSERT_TRUE(cutInPlace(path, kPage + 100));
    // What the file still holds reads as it was, the rest of its last page as zeros (the kernel's
    // own), and the pages past its end as zeros too.
    EXPECT_EQ(int(bytes[0]), 0xab);
    EXPECT_EQ(int(bytes[kPage + 99]), 0xab);
    EXPECT_EQ(int(bytes[kPage + 100]), 0);
    EXPECT_EQ(int(bytes[2 * kPage + 7]), 0);
    EXPECT_EQ(int(bytes[3 * kPage]), 0);
    EXPECT_EQ(mappingfaults::replacedPages() - before, 2u);
    EXPECT_EQ(::munmap(const_cast<unsigned char*>(bytes), size_t(4 * kPage)), 0);
}

TEST_F(MappingFaultsTest, AFontHandedToQtStillDrawsOnceItsFileIsCutShort)
{
    const QString path = env().path(QStringLiteral("Square-Regular.ttf"));
    ASSERT_TRUE(QFile::copy(
        vantyr::testing::fixturePath(QStringLiteral("fonts/Square-Regular.ttf")), path));
    ASSERT_TRUE(FontRegistry::shared().registerFont(path, FontScope::process));
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    auto draw = [&](int pixelSize) {
        image.fill(Qt::white);
        QPainter painter(&image);
        QFont font(QStringLiteral("Fixture Square"));
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.drawText(QPointF(10, 180), QStringLiteral("H"));
    };
    draw(40);
    // Qt's engine keeps the file mapped while it draws with it.
    ASSERT_TRUE(isMapped(path));
    const quint64 before = mappingfaults::replacedPages();
    ASSERT_TRUE(cutInPlace(path, 0));
    // A size not drawn before: the engine reads the glyph from the file again.
    draw(150);
    EXPECT_GT(mappingfaults::replacedPages(), before);
}

class MappingFaultsDeathTest : public MappingFaultsTest {};

// Outside a private mapping of a file cut short (memory shared between processes, a signal
// sent), SIGBUS still ends the program, whoever handled it before (the sanitizers do).
TEST_F(MappingFaultsDeathTest, AnyOtherSigbusStillEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 2: the statement could not set up its case; 0: it went on after the signal.
    const auto ended = [](int status) {
        return !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2);
    };
    const QString path = env().path(QStringLiteral("shared.bin"));
    EXPECT_EXIT(
        {
            mappingfaults::install();
            const volatile unsigned char* bytes = mapFile(path, 2, true);
            if (!bytes || !cutInPlace(path, 0)) {
                std::_Exit(2);
            }
            static_cast<void>(bytes[kPage]);
            std::_Exit(0);
        },
        ended, "");
    EXPECT_EXIT(
        {
            mappingfaults::install();
            ::raise(SIGBUS);
            std::_Exit(0);
        },
        ended, "");
}
