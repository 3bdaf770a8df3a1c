#pragma once
#include <atomic>
#include <cstddef>
#include <new>

namespace tarquel {

// A few fixed blocks for the asio handlers of one link. Every exchange starts
// a read, a write, sometimes a timer wait and a post; in steady state their
// operation objects come from here instead of the heap. Blocks are claimed
// with an atomic flag because a post may be started on a caller's thread
// while the I/O thread starts a read. Too big or all busy: the heap.
class HandlerArena
{
public:
    HandlerArena() = default;
    HandlerArena(const HandlerArena&) = delete;
    HandlerArena& operator=(const HandlerArena&) = delete;

    void* Allocate(std::size_t size)
    {
        if (size <= kBlock) {
            for (auto& block : blocks_) {
                if (!block.used.load(std::memory_order_relaxed) &&
                    !block.used.exchange(true, std::memory_order_acquire))
                    return block.bytes;
            }
        }
        return ::operator new(size);
    }

    void Free(void* p)
    {
        for (auto& block : blocks_) {
            if (p == block.bytes) {
                block.used.store(false, std::memory_order_release);
                return;
            }
        }
        ::operator delete(p);
    }

private:
    static constexpr std::size_t kBlock = 320;
    static constexpr std::size_t kBlocks = 6;
    struct Block
    {
        alignas(std::max_align_t) unsigned char bytes[kBlock];
        std::atomic<bool> used{false};
    };
    Block blocks_[kBlocks];
};

// The allocator asio finds through bind_allocator on a link's handlers.
template <typename T>
class ArenaAllocator
{
public:
    using value_type = T;
    explicit ArenaAllocator(HandlerArena& arena) noexcept : arena_(&arena) {}
    template <typename U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena_)
    {
    }
    T* allocate(std::size_t n) { return static_cast<T*>(arena_->Allocate(sizeof(T) * n)); }
    void deallocate(T* p, std::size_t) noexcept { arena_->Free(p); }
    template <typename U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept
    {
        return arena_ == other.arena_;
    }
    template <typename U>
    bool operator!=(const ArenaAllocator<U>& other) const noexcept
    {
        return arena_ != other.arena_;
    }

private:
    template <typename U>
    friend class ArenaAllocator;
    HandlerArena* arena_;
};

} // namespace tarquel
