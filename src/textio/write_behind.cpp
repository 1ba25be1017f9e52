// The work file's writes on a thread of their own, fed through a ring of
// blocks: one producer (the filtering thread) and one consumer (the writing
// one), each moving its own counter, so while both are awake a block
// changes hands with two atomic stores and no lock.
#include "textio/write_behind.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "textio/text_writer.h"

namespace teko {

// Three blocks in the ring besides the one being filled, of a size that
// keeps all four within a megabyte: the writer's one block when it works
// alone.
constexpr std::size_t ring_slots = 3;
constexpr std::size_t ring_block_size = 256 * 1024;

// The size that tells the thread nothing more comes.
constexpr std::size_t no_more = std::numeric_limits<std::size_t>::max();

namespace {

// A count one thread moves and the other waits on. The waiter sleeps on a
// condition variable rather than on the atomic itself: std::atomic::wait
// of GCC 12 can miss a wake-up where the system has no futex (Windows).
// `sleeping` spares the mover the lock whenever the waiter is spinning: the
// waiter says it sleeps before it looks at the count, and the mover moves
// the count before it looks whether anyone sleeps, so one of the two sees
// the other (both in sequentially consistent order).
struct Counter {
    std::atomic<std::uint32_t> value{0};
    std::atomic<bool> sleeping{false};
    std::mutex lock;
    std::condition_variable moved;
};

void advance(Counter& counter, std::uint32_t value)
{
    counter.value.store(value);
    if (counter.sleeping.load()) {
        std::lock_guard<std::mutex> held(counter.lock);
        counter.moved.notify_one();
    }
}

}  // namespace

struct WriteBehind {
    struct Slot {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
    };
    Slot slots[ring_slots];
    // Blocks handed over, moved by the filtering thread alone; blocks
    // written, moved by the writing thread alone. Slot n % ring_slots is the
    // writing thread's from the moment `handed` passes n until `done` does.
    // Each on a cache line of its own, so that the thread waiting on one
    // does not slow the other's use of the rest.
    alignas(64) Counter handed;
    alignas(64) Counter done;
    alignas(64) int fd = -1;
    // The writing thread's own until it ends, then the writer's again.
    WrittenBytes counts;
    int error = 0;
    std::thread thread;
};

namespace {

// Waits until `ready` holds for the counter's value. The other thread
// usually moves the counter within a block's time, well before a sleep and a
// wake-up would be over, so the wait spins for a while before it sleeps;
// the sleep makes a thread that waits longer (behind a console that does not
// take its output, say) cost nothing.
template <class Ready>
std::uint32_t wait_for(Counter& counter, Ready&& ready)
{
    constexpr auto spin_for = std::chrono::microseconds(100);
    auto spun_since = std::chrono::steady_clock::time_point{};
    for (unsigned spin = 0;; ++spin) {
        std::uint32_t value = counter.value.load(std::memory_order_acquire);
        if (ready(value))
            return value;
        if (spin % 64 == 0) {
            auto now = std::chrono::steady_clock::now();
            if (spin == 0)
                spun_since = now;
            else if (now - spun_since > spin_for)
                break;
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    std::unique_lock<std::mutex> held(counter.lock);
    counter.sleeping.store(true);
    std::uint32_t value;
    while (!ready(value = counter.value.load()))
        counter.moved.wait(held);
    counter.sleeping.store(false, std::memory_order_relaxed);
    return value;
}

void write_handed_blocks(WriteBehind& behind)
{
    // Interrupts go to the filtering thread, whose handler takes the work
    // file's name away as in a run without this thread.
    platform::hold_interrupts_in_this_thread();
    for (std::uint32_t next = 0;; ++next) {
        wait_for(behind.handed, [next](std::uint32_t handed) { return handed != next; });
        WriteBehind::Slot& slot = behind.slots[next % ring_slots];
        if (slot.size == no_more)
            return;
        // After a failed write the rest is passed over, as the writer does
        // without this thread.
        if (behind.error == 0)
            behind.error = write_counted(behind.fd, behind.counts, slot.bytes.get(), slot.size);
        advance(behind.done, next + 1);
    }
}

// Waits for a free slot, then gives it `bytes` and `size`; returns what the
// slot held, a block written already or nothing.
std::unique_ptr<unsigned char[]> hand_over(WriteBehind& behind, std::unique_ptr<unsigned char[]> bytes,
                                           std::size_t size)
{
    std::uint32_t next = behind.handed.value.load(std::memory_order_relaxed);
    wait_for(behind.done, [next](std::uint32_t done) { return next - done < ring_slots; });
    WriteBehind::Slot& slot = behind.slots[next % ring_slots];
    std::swap(slot.bytes, bytes);
    slot.size = size;
    advance(behind.handed, next + 1);
    return bytes;
}

void end_thread(WriteBehind& behind)
{
    if (!behind.thread.joinable())
        return;
    hand_over(behind, nullptr, no_more);
    behind.thread.join();
}

}  // namespace

void WriteBehindEnd::operator()(WriteBehind* behind) const noexcept
{
    end_thread(*behind);
    delete behind;
}

bool start_write_behind(TextWriter& writer)
{
    if (writer.fd < 0 || writer.behind)
        return false;
    flush_text_writer(writer);
    std::unique_ptr<WriteBehind, WriteBehindEnd> behind(new WriteBehind);
    // No larger blocks than the ring's, four of them in turn.
    std::size_t block_size = std::min(writer.block_size, ring_block_size);
    auto block = std::make_unique_for_overwrite<unsigned char[]>(block_size);
    behind->fd = writer.fd;
    behind->counts = writer.counts;
    try {
        behind->thread = std::thread(write_handed_blocks, std::ref(*behind));
    } catch (const std::system_error&) {
        return false;
    }
    writer.behind = std::move(behind);
    writer.block = std::move(block);
    writer.block_size = block_size;
    writer.block_capacity = block_size;
    return true;
}

void hand_over_block(TextWriter& writer)
{
    writer.block = hand_over(*writer.behind, std::move(writer.block), writer.used);
    writer.used = 0;
    // Blocks are made as the ring first fills; pages of one cost memory only
    // once output reaches them.
    if (!writer.block)
        writer.block = std::make_unique_for_overwrite<unsigned char[]>(writer.block_size);
}

void finish_write_behind(TextWriter& writer)
{
    WriteBehind& behind = *writer.behind;
    end_thread(behind);
    if (writer.error == 0)
        writer.error = behind.error;
    writer.counts = behind.counts;
    writer.behind.reset();
}

}  // namespace teko
