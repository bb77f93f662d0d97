#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Linux answer to a named, per-user block of shared memory in the paging
// file: a POSIX shared-memory object of a fixed size, owned by the user and
// created with mode 0600. Every holder keeps a shared lock on the object;
// an opener that finds no other holder starts the block from zeros, so a
// block left behind by processes that ended (or crashed) reads as new.
namespace platform
{
enum class SharedMemoryStatus
{
    opened,
    invalidName,
    openFailed,
    notOwner,  // the object belongs to another user
    wrongSize, // an existing object of another size; never mapped
    lockFailed,
    sizeFailed,
    mapFailed
};

class SharedMemory
{
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory (SharedMemory&& other) noexcept;
    SharedMemory& operator= (SharedMemory&& other) noexcept;
    SharedMemory (const SharedMemory&) = delete;
    SharedMemory& operator= (const SharedMemory&) = delete;

    // Opens or creates the object "/name" of exactly `size` bytes and maps
    // it read-write.
    static SharedMemory open (const std::string& name, std::size_t size);

    bool isOpen() const noexcept { return address != nullptr; }
    void* data() const noexcept { return address; }
    std::size_t size() const noexcept { return length; }
    SharedMemoryStatus status() const noexcept { return openStatus; }

    // Unmaps and closes; the content lives on while other holders remain.
    void close() noexcept;

    // Removes the name, so the next opener creates a new object.
    static bool remove (const std::string& name);

private:
    void* address = nullptr;
    std::size_t length = 0;
    int descriptor = -1;
    SharedMemoryStatus openStatus = SharedMemoryStatus::openFailed;
};

// "/" + base + "-" + the effective user id: one object per user, as a
// session-local Windows name is.
std::string perUserSharedMemoryName (std::string_view base);
} // namespace platform
