/*
 * Writes blocks of pieces to a file on one background thread, so the caller can go on working
 * meanwhile. Start hands over a block and wakes the thread; Wait blocks until it is written and
 * reports success. There is one slot, so each Start needs a Wait before the next.
 */
#include "block_writer.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace blockwriter {
namespace {

class Writer {
public:
    Writer() : thread_([this] { Loop(); }) {}
    ~Writer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    // Only pointers are kept: the file, the piece array and its data must stay valid and unchanged
    // until Wait returns.
    void Start(std::FILE* file, const Piece* pieces, std::size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            file_ = file;
            pieces_ = pieces;
            count_ = count;
            pending_ = true;
        }
        wake_.notify_all();
    }

    // Returns at once when nothing is pending, and clears a failure once reported.
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return !pending_; });
        const bool ok = ok_;
        ok_ = true;
        return ok;
    }

private:
    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return pending_ || stop_; });
            // A pending block is still written before the thread ends.
            if (stop_ && !pending_) return;
            std::FILE* file = file_;
            const Piece* pieces = pieces_;
            const std::size_t count = count_;
            lock.unlock();
            bool ok = true;
            for (std::size_t i = 0; i < count && ok; ++i)
                ok = pieces[i].size == 0 || std::fwrite(pieces[i].data, 1, pieces[i].size, file) == pieces[i].size;
            lock.lock();
            ok_ = ok_ && ok;
            pending_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::FILE* file_ = nullptr;
    const Piece* pieces_ = nullptr;
    std::size_t count_ = 0;
    bool pending_ = false;
    bool ok_ = true;
    bool stop_ = false;
    // Declared last, so the members Loop uses exist before the thread starts.
    std::thread thread_;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

void Start(std::FILE* file, const Piece* pieces, std::size_t count) { TheWriter().Start(file, pieces, count); }

bool Wait() { return TheWriter().Wait(); }

}  // namespace blockwriter
