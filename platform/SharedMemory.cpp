#include "platform/SharedMemory.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{
// Only openers hold the exclusive lock, and only for a moment; a holder
// that never lets go (a stopped process) must not hang the caller.
constexpr int lockAttempts = 1000;

bool validName (const std::string& name)
{
    return name.size() >= 2 && name.size() <= 255 && name.front() == '/' && name.find ('/', 1) == std::string::npos;
}

void sleepOneMillisecond()
{
    const timespec pause{ 0, 1000000 };
    ::nanosleep (&pause, nullptr);
}

// Zero length first, so every byte reads as zero afterwards.
bool resetToZeros (int fd, std::size_t size)
{
    return ::ftruncate (fd, 0) == 0 && ::ftruncate (fd, (off_t) size) == 0;
}

enum class LockResult
{
    alone,
    shared,
    wrongSize,
    resetFailed,
    failed
};

// Takes the shared lock every holder keeps. Whoever gets the exclusive lock
// first has no company: the block is reset before anyone can use it.
LockResult takeHolderLock (int fd, std::size_t size)
{
    for (int attempt = 0; attempt < lockAttempts; ++attempt)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            struct stat info
            {
            };
            if (::fstat (fd, &info) != 0)
                return LockResult::failed;
            if (info.st_size != 0 && info.st_size != (off_t) size)
                return LockResult::wrongSize;
            if (!resetToZeros (fd, size))
                return LockResult::resetFailed;
            // The change to shared is not atomic; another opener slipping in
            // finds the block unused and only resets it again.
            for (int wait = 0; wait < lockAttempts; ++wait)
            {
                if (::flock (fd, LOCK_SH | LOCK_NB) == 0)
                    return LockResult::alone;
                if (errno != EWOULDBLOCK && errno != EINTR)
                    return LockResult::failed;
                sleepOneMillisecond();
            }
            return LockResult::failed;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockResult::failed;
        if (::flock (fd, LOCK_SH | LOCK_NB) == 0)
            return LockResult::shared;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return LockResult::failed;
        sleepOneMillisecond();
    }
    return LockResult::failed;
}
} // namespace

SharedMemory::~SharedMemory()
{
    close();
}

SharedMemory::SharedMemory (SharedMemory&& other) noexcept :
    address (std::exchange (other.address, nullptr)),
    length (std::exchange (other.length, 0)),
    descriptor (std::exchange (other.descriptor, -1)),
    openStatus (other.openStatus)
{
}

SharedMemory& SharedMemory::operator= (SharedMemory&& other) noexcept
{
    if (this != &other)
    {
        close();
        address = std::exchange (other.address, nullptr);
        length = std::exchange (other.length, 0);
        descriptor = std::exchange (other.descriptor, -1);
        openStatus = other.openStatus;
    }
    return *this;
}

void SharedMemory::close() noexcept
{
    if (address != nullptr)
        ::munmap (address, length);
    if (descriptor >= 0)
        ::close (descriptor); // drops the holder lock
    address = nullptr;
    length = 0;
    descriptor = -1;
}

SharedMemory SharedMemory::open (const std::string& name, std::size_t size)
{
    SharedMemory result;
    const auto fail = [&result] (SharedMemoryStatus status)
    {
        result.close();
        result.openStatus = status;
        return std::move (result);
    };
    if (!validName (name) || size == 0)
        return fail (SharedMemoryStatus::invalidName);

    const int fd = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return fail (SharedMemoryStatus::openFailed);
    result.descriptor = fd;

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || !S_ISREG (info.st_mode))
        return fail (SharedMemoryStatus::openFailed);
    if (info.st_uid != ::geteuid())
        return fail (SharedMemoryStatus::notOwner);

    const auto lock = takeHolderLock (fd, size);
    if (lock != LockResult::alone && lock != LockResult::shared)
        return fail (lock == LockResult::wrongSize     ? SharedMemoryStatus::wrongSize
                     : lock == LockResult::resetFailed ? SharedMemoryStatus::sizeFailed
                                                       : SharedMemoryStatus::lockFailed);

    // Under the shared lock nobody resizes; a short object would raise
    // SIGBUS on first touch, so only the exact size is mapped.
    if (::fstat (fd, &info) != 0)
        return fail (SharedMemoryStatus::sizeFailed);
    if (info.st_size != (off_t) size)
        return fail (SharedMemoryStatus::wrongSize);

    void* mapped = ::mmap (nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return fail (SharedMemoryStatus::mapFailed);
    result.address = mapped;
    result.length = size;
    result.openStatus = SharedMemoryStatus::opened;
    return result;
}

bool SharedMemory::remove (const std::string& name)
{
    return validName (name) && ::shm_unlink (name.c_str()) == 0;
}

std::string perUserSharedMemoryName (std::string_view base)
{
    std::string name ("/");
    name.append (base);
    name.append ("-");
    name.append (std::to_string ((unsigned long) ::geteuid()));
    return name;
}
} // namespace platform
