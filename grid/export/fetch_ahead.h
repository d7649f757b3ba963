#pragma once
// Streaming a result block by block with the next block fetched while the
// one before is written. The connection's worker fetches block N+1 while a
// writer thread of the export formats block N, so an export takes about as
// long as the slower of the two rather than their sum. At most two blocks
// are in memory: the one being written and the one being fetched.
//
// The calling thread (the handler's owner) posts every fetch synchronously,
// as a plain fetch loop would, and hands each fetched block to the writer
// thread by exchange: the handler's result set takes back the storage of the
// block written before, and the next fetch refills it in place
// (SDBDataSet::SetKeepStorage). Two blocks of storage serve the whole stream.
// Blocks are written one at a time, in the order they were fetched.
//
// The writer runs on another thread while the worker fetches: it may read
// the block it was given and write to outputs only the export uses, and
// whatever it reads besides (settings, the dialect's literal forms) must be
// read-only meanwhile.

#include <functional>

class KConnectionHandler;
class SDBDataSet;

// Writes one block; `block_index` counts from 0 (the block the stream
// started with).
using FetchedBlockWriter = std::function<void(SDBDataSet& block, int block_index)>;

// Writes `first` (the handler's current block, or a copy of it) and then,
// while the handler reports more rows pending, every further block the
// handler fetches (FetchMore, synchronously). Without more rows pending it
// writes `first` on the calling thread and starts no thread.
//
// Returns true when every block was fetched and written. A fetch that fails
// (a failed or cancelled request, a refusal) ends the stream: every block
// fetched before it is still written, nothing of the failed one is, and the
// result is false with the reason in the handler's result text. What the
// writer throws ends the stream as well (no further fetch is posted) and is
// thrown again here once the writer thread has ended. Afterwards the
// handler's result set holds the last block fetched, as after a plain fetch
// loop.
bool WriteFetchedBlocks(KConnectionHandler& handler, SDBDataSet& first, const FetchedBlockWriter& writer);
