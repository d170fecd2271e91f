#pragma once
// Files added to an archive are deflated here rather than by libzip's zlib layer, on more
// than one thread, and libzip copies the packed data as it stands, with the CRC and sizes
// the source reports. zlib packs them at the level asked for, with the settings libzip's
// own deflate uses, so the archive is the same size as libzip would make it.
// - A file of up to kWholeLimit bytes is packed whole, ahead of libzip, by worker threads
//   that follow the archive's order; at most kAhead packed files wait for libzip. One that
//   deflating doesn't make smaller is stored as it is.
// - A larger file is streamed in chunks of kChunk bytes, up to kMaxInFlight of them read
//   ahead and packed at once by the workers, each primed with the 32 KiB before it and
//   ended by a sync flush, so the chunks form one deflate stream (as pigz makes it) whose
//   bytes don't depend on how many threads packed it. One that deflating doesn't shrink
//   (judged by samples of it) is stored as it is.
// There is one worker for each processor this thread may use, but one: the writing thread
// packs what no worker has taken when libzip needs it.
// Memory stays bounded whatever the files' sizes and count (a few small records per file).
#include "platform/core/files.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zip.h>

namespace orv {

class ZipFileDeflater {
public:
    static constexpr std::uint64_t kWholeLimit = std::uint64_t{1} << 20;
    static constexpr std::size_t kChunk = std::size_t{1} << 20;
    static constexpr std::size_t kAhead = 16;
    static constexpr std::size_t kMaxInFlight = 16;
    static constexpr unsigned kMaxWorkers = 15;

    ZipFileDeflater();
    ~ZipFileDeflater(); // stops the workers; every source made here must be freed first
    ZipFileDeflater(const ZipFileDeflater&) = delete;
    ZipFileDeflater& operator=(const ZipFileDeflater&) = delete;

    // True when a file of this size is packed here (an empty one is left to libzip).
    static bool packs(std::uint64_t size) { return size > 0; }

    struct Job;
    // A source for zip_file_add that delivers the file deflated at level (1 to 9), with the
    // time stamp and mode of facts; job names it for placed(). nullptr (error set) when it
    // can't be created.
    zip_source_t* createSource(const std::string& path, const platform::FileFacts& facts, int level, Job*& job,
                               zip_error_t* error);
    // Where libzip put the job's entry: the workers pack in this order.
    void placed(Job* job, std::uint64_t index);

    // Starts packing ahead for the write that follows; stop() ends it.
    void start();
    void stop();

    // Called by the sources (the write runs on one thread, one source open at a time).
    int open(Job& job, int& systemError);
    std::int64_t read(Job& job, char* data, std::size_t length, int& code, int& systemError);
    void close(Job& job);
    void dropped(Job& job);

private:
    struct Packer;
    struct Piece;
    struct Streamer;
    void work();
    Packer& ownPacker();
    int readNextChunk(Job& job, int& systemError);
    int sendNextPiece(Job& job, int& systemError);
    void readAhead(Job& job, int& code, int& systemError);
    void endStream();

    std::vector<std::unique_ptr<Job>> jobs_;
    std::unique_ptr<Packer> packer_; // the writing thread's own
    std::unique_ptr<Streamer> streamer_;

    std::mutex mutex_;
    std::condition_variable workToDo_; // the workers wait for it
    std::condition_variable packed_;   // the writing thread waits for a file or chunk
    std::vector<Job*> plan_; // whole files in archive order
    std::size_t next_ = 0;   // the next one a worker takes
    std::size_t ahead_ = 0;  // packed by workers, not yet read by libzip
    std::deque<Piece*> queued_; // chunks of the streamed file no thread has taken, in order
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace orv
