#include "grid/export/fetch_ahead.h"

#include <pthread.h>

#include <cassert>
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
//
// The handler's own blocks are handed over by exchange rather than by copy:
// the handler's set takes the slot's block, already written, and the worker
// fetches the next rows into its storage (SetKeepStorage). Two blocks of
// storage then go back and forth for the whole stream. Handing over copies
// that share the storage made every block a fresh mapping, faulted in page
// by page by the worker and unmapped by whichever thread let go of it last,
// often the writer while the worker ran on the other core.
class KBlockWriterThread {
public:
    explicit KBlockWriterThread(const FetchedBlockWriter& writer) : m_writer(writer) {
        m_thread = std::thread([this] { Loop(); });
    }
    ~KBlockWriterThread() {
        Join();
    }
    KBlockWriterThread(const KBlockWriterThread&) = delete;
    KBlockWriterThread& operator=(const KBlockWriterThread&) = delete;

    // Waits until the block before is written, then gives the writer `block`:
    // by exchange with the slot's block when `exchange`, else as a copy that
    // shares its storage. False, handing nothing over, once the writer has
    // failed.
    bool Hand(SDBDataSet& block, bool exchange) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_full; });
        if (m_failure) {
            return false;
        }
        if (exchange) {
            m_block.Swap(block);
        } else {
            m_block.Assign(block);
        }
        m_full = true;
        m_changed.notify_all();
        return true;
    }

    // Waits for the last block to be written and the thread to end.
    void Join() {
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

    // After Join: gives `block` the last block handed over (by exchange).
    void TakeBack(SDBDataSet& block) {
        assert(!m_thread.joinable() && "the writer thread still runs");
        block.Swap(m_block);
    }

    // After Join: throws what the writer threw.
    void RethrowFailure() const {
        if (m_failure) {
            std::rethrow_exception(m_failure);
        }
    }

private:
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

// Keeps the storage of the handler's result set through the clears of the
// stream's fetches, and lets it go as usual afterwards.
class KKeptStorage {
public:
    explicit KKeptStorage(SDBDataSet& data_set) : m_data_set(data_set) {
        m_data_set.SetKeepStorage(true);
    }
    ~KKeptStorage() {
        m_data_set.SetKeepStorage(false);
    }
    KKeptStorage(const KKeptStorage&) = delete;
    KKeptStorage& operator=(const KKeptStorage&) = delete;

private:
    SDBDataSet& m_data_set;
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
    SDBDataSet& fetched_rows = handler.GetResultSet();
    const KKeptStorage kept(fetched_rows);
    KBlockWriterThread thread(writer);
    bool fetched = true;
    // The handler's last block sits in the writer's slot, its rows exchanged
    // for storage already written.
    bool in_slot = &first == &fetched_rows;
    bool handed = thread.Hand(first, /*exchange=*/in_slot);
    while (handed && handler.IsMorePending()) {
        fetched = FetchNextBlock(handler);
        in_slot = false;
        if (!fetched) {
            break;
        }
        handed = thread.Hand(fetched_rows, /*exchange=*/true);
        in_slot = handed;
    }
    thread.Join();
    if (in_slot) {
        thread.TakeBack(fetched_rows);
    }
    thread.RethrowFailure();
    return fetched;
}
