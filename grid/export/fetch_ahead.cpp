#include "grid/export/fetch_ahead.h"

#include <pthread.h>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "dbaccess/data_set.h"
#include "dbaccess/db_command.h"
#include "dbaccess/handler/connection_handler.h"

namespace {

// The name of the thread that writes the blocks (at most 15 characters).
constexpr char kWriterThreadName[] = "tw-export";

// The writer thread and its one-block slot. The slot is Empty (the writer
// waits), Full (a block waits or is being written), and Closed once the
// stream has no more blocks. Handing a block over waits for the slot to be
// empty, which is what keeps the blocks in memory at two: the one written
// and the one the worker fetches meanwhile. A failed write closes the slot
// from the writer's side, and the next hand-over says so.
class KBlockWriterThread {
public:
    explicit KBlockWriterThread(const FetchedBlockWriter& writer) : m_writer(writer) {
        m_thread = std::thread([this] { Loop(); });
    }
    ~KBlockWriterThread() {
        Close();
    }
    KBlockWriterThread(const KBlockWriterThread&) = delete;
    KBlockWriterThread& operator=(const KBlockWriterThread&) = delete;

    // Waits until the block before is written, then gives the writer a copy
    // of `block` (sharing its storage). False, handing nothing over, once the
    // writer has failed.
    bool Hand(const SDBDataSet& block) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full; });
        if (m_failure) {
            return false;
        }
        m_block.Assign(block);
        m_full = true;
        m_changed.notify_all();
        return true;
    }

    // Waits for the last block to be written and the thread to end; throws
    // what the writer threw.
    void Finish() {
        Close();
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

private:
    void Close() {
        if (!m_thread.joinable()) {
            return;
        }
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Loop() {
        pthread_setname_np(pthread_self(), kWriterThreadName);
        std::unique_lock lock(m_mutex);
        for (int block_index = 0;; ++block_index) {
            m_changed.wait(lock, [this] { return m_full || m_closed; });
            if (!m_full) {
                return;
            }
            lock.unlock();
            std::exception_ptr failure;
            try {
                m_writer(m_block, block_index);
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            m_full = false;
            m_failure = failure;
            m_changed.notify_all();
            if (failure) {
                return;
            }
        }
    }

    const FetchedBlockWriter& m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    SDBDataSet m_block; // the block being written; the writer's alone while m_full
    bool m_full = false;
    bool m_closed = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// The next block into the handler's result set; false when the request
// failed or was refused.
bool FetchNextBlock(KConnectionHandler& handler) {
    try {
        handler.SetSynchronous();
        return handler.FetchMore();
    } catch (const CAsyncDBException&) {
        return false;
    } catch (const DBException&) {
        return false;
    }
}

} // namespace

bool WriteFetchedBlocks(KConnectionHandler& handler, SDBDataSet& first, const FetchedBlockWriter& writer) {
    if (!handler.IsMorePending()) {
        writer(first, 0);
        return true;
    }
    KBlockWriterThread thread(writer);
    bool fetched = true;
    bool handed = thread.Hand(first);
    while (handed && handler.IsMorePending()) {
        fetched = FetchNextBlock(handler);
        if (!fetched) {
            break;
        }
        handed = thread.Hand(handler.GetResultSet());
    }
    thread.Finish();
    return fetched;
}
