/*
 * Runs the shared memory layer on real POSIX objects: what one holder writes the next one reads,
 * and objects of the wrong size or owner and malformed names are refused with a status of their
 * own. For the first two, makeRawObject plants the object and open is then tried under the same
 * name. Tests that map a block take a TestBlockName of their own.
 */
#include "platform/SharedMemory.h"

#include "balance/TestBlockName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::SharedMemory;
using platform::SharedMemoryStatus;

namespace
{
// On 4096-byte pages this takes three pages, 12288 bytes, so a size rounded up to pages would fail
// the size check.
constexpr std::size_t blockSize = 10000; // not a whole number of pages

// An object made behind the layer's back, as a stranger or an old build would.
bool makeRawObject (const std::string& name, off_t size, uid_t owner)
{
    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    // Giving the object to another user needs root, so fchown is skipped when the caller is the
    // owner. The object outlives the close, since its name still refers to it.
    const bool made = ::ftruncate (fd, size) == 0 && (owner == ::geteuid() || ::fchown (fd, owner, owner) == 0);
    ::close (fd);
    return made;
}
} // namespace

TEST (SharedMemory, HoldersShareOneBlockUntilTheLastLeaves)
{
    cantabel::test::TestBlockName name;
    auto a = SharedMemory::open (name.name, blockSize);
    ASSERT_TRUE (a.isOpen());
    EXPECT_EQ (a.status(), SharedMemoryStatus::opened);
    EXPECT_EQ (a.size(), blockSize);
    auto* bytesA = static_cast<unsigned char*> (a.data());
    bytesA[0] = 11;
    bytesA[blockSize - 1] = 22;

    auto b = SharedMemory::open (name.name, blockSize);
    ASSERT_TRUE (b.isOpen());
    auto* bytesB = static_cast<unsigned char*> (b.data());
    EXPECT_EQ (bytesB[0], 11);
    EXPECT_EQ (bytesB[blockSize - 1], 22);

    // The first opener leaves first, so the block must not depend on whoever created it.
    a.close();
    EXPECT_EQ (bytesB[0], 11) << "one holder left: the content stays";
    b.close();

    auto c = SharedMemory::open (name.name, blockSize);
    ASSERT_TRUE (c.isOpen());
    const auto* bytesC = static_cast<const unsigned char*> (c.data());
    // Zeros where 11 and 22 stood show a new object, not the old one reopened.
    EXPECT_EQ (bytesC[0], 0);
    EXPECT_EQ (bytesC[blockSize - 1], 0);

    struct stat info
    {
    };
    ASSERT_EQ (::stat (("/dev/shm" + name.name).c_str(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}

TEST (SharedMemory, AnObjectOfAnotherSizeIsNeverMapped)
{
    // 10001 bytes still fit the same three pages, so only an exact comparison refuses them.
    for (off_t size : { off_t (4096), off_t (blockSize + 1) })
    {
        cantabel::test::TestBlockName name;
        ASSERT_TRUE (makeRawObject (name.name, size, ::geteuid()));
        auto memory = SharedMemory::open (name.name, blockSize);
        EXPECT_FALSE (memory.isOpen());
        EXPECT_EQ (memory.status(), SharedMemoryStatus::wrongSize) << size;

        struct stat info
        {
        };
        ASSERT_EQ (::stat (("/dev/shm" + name.name).c_str(), &info), 0);
        EXPECT_EQ (info.st_size, size) << "the refused object is left as it was";
    }
}

TEST (SharedMemory, AnObjectOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give an object to another user";
    cantabel::test::TestBlockName name;
    // The size is right here, so the owner alone causes the refusal.
    ASSERT_TRUE (makeRawObject (name.name, blockSize, 4242));
    auto memory = SharedMemory::open (name.name, blockSize);
    EXPECT_FALSE (memory.isOpen());
    EXPECT_EQ (memory.status(), SharedMemoryStatus::notOwner);
}

TEST (SharedMemory, NamesAreOnePlainComponent)
{
    for (const char* bad : { "", "/", "noslash", "/a/b" })
        EXPECT_EQ (SharedMemory::open (bad, blockSize).status(), SharedMemoryStatus::invalidName) << bad;
    EXPECT_EQ (platform::perUserSharedMemoryName ("Base"), "/Base-" + std::to_string (::geteuid()));
}

TEST (SharedMemory, MovingKeepsOneOwnerOfTheMapping)
{
    cantabel::test::TestBlockName name;
    auto a = SharedMemory::open (name.name, blockSize);
    ASSERT_TRUE (a.isOpen());
    void* address = a.data();
    SharedMemory b (std::move (a));
    EXPECT_FALSE (a.isOpen());
    EXPECT_EQ (b.data(), address);
    SharedMemory c;
    c = std::move (b);
    EXPECT_EQ (c.data(), address);
    // This write would fault if the move had unmapped the block.
    static_cast<unsigned char*> (c.data())[5] = 1;
}
