// Files deflated by us for libzip to copy as they stand (see zip_file_deflater.h).
#include "foundation/zip/zip_file_deflater.h"

#include "foundation/zip/zip_crc.h"
#include "platform/core/process.h"

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <system_error>

namespace orv {

namespace {

constexpr std::size_t kWindow = 32768; // what a chunk may refer back to
// A large file is stored when deflating doesn't shrink any of three samples of it (its
// start, middle and end): packed pictures and archives don't shrink anywhere, and this
// costs a fraction of deflating the whole file to find out.
constexpr std::size_t kSample = 64 * 1024;
constexpr int kSamples = 3;
static_assert(kSamples >= 2, "the start and the end at least");
// A whole file of at least kSamples such samples is stored without deflating it when none
// of them shrinks at the fastest level: most of the cost of a packed picture is saved, and
// one that shrinks anywhere shrinks in the first sample or soon after.
constexpr std::size_t kWholeSample = 16 * 1024;
constexpr int kProbeLevel = 1;

// The compression option bits of the general purpose flags, as libzip's own deflate sets
// them for a level: fast (1, 2), normal, maximum (8, 9).
std::uint16_t compressionOptionBits(int level) {
    if (level < 3) return 2 << 1;
    if (level > 7) return 1 << 1;
    return 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openForReading(const std::string& path, int& systemError) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) systemError = errno;
    else std::setvbuf(file.get(), nullptr, _IONBF, 0); // reads go straight into our buffers
    return file;
}

// One zlib stream at a level: raw deflate with the largest window and memory level, as
// libzip's own deflate sets it up.
class Deflater {
public:
    Deflater() = default;
    ~Deflater() {
        if (level_ > 0) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Ready for a new stream at level; false when zlib can't get its memory.
    bool restart(int level) {
        if (level_ == level) return deflateReset(&stream_) == Z_OK;
        if (level_ > 0) deflateEnd(&stream_);
        stream_ = z_stream{};
        level_ = 0;
        if (deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
            return false;
        level_ = level;
        return true;
    }
    std::size_t bound(std::size_t size) { return deflateBound(&stream_, static_cast<uLong>(size)) + 64; }

    // Packs in, primed with dictionary, into out; the last piece ends the stream, the others
    // end with a sync flush. The packed size, or -1 when it doesn't fit or zlib fails.
    std::int64_t pack(const char* dictionary, std::size_t dictionarySize, const char* in, std::size_t size, char* out,
                      std::size_t room, bool last) {
        if (dictionarySize > 0 &&
            deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(dictionary),
                                 static_cast<uInt>(dictionarySize)) != Z_OK)
            return -1;
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream_.avail_in = static_cast<uInt>(size);
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(room);
        const int result = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool complete = last ? result == Z_STREAM_END
                                   : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
        return complete ? static_cast<std::int64_t>(room - stream_.avail_out) : -1;
    }

private:
    z_stream stream_{};
    int level_ = 0;
};

// Whether deflating at level shrinks any of kSamples samples of sampleSize bytes spread
// evenly over size bytes (the start, the middle, the end), out having room for one.
// sampleAt(at, length, bytes) points bytes at a sample and gives how many it holds; none
// counts as shrinking, so the data is deflated whole and a read error shows there.
// -1: zlib failed (error in code).
template <typename SampleAt>
int anySampleShrinks(SampleAt sampleAt, std::uint64_t size, std::size_t sampleSize, int level, Deflater& deflater,
                     char* out, std::size_t room, int& code) {
    const std::uint64_t last = size > sampleSize ? size - sampleSize : 0;
    for (int i = 0; i < kSamples; ++i) {
        const std::uint64_t at = last * static_cast<std::uint64_t>(i) / (kSamples - 1);
        const char* sample = nullptr;
        const std::int64_t got = sampleAt(at, sampleSize, sample);
        if (got <= 0) return 1;
        if (!deflater.restart(level)) {
            code = ZIP_ER_MEMORY;
            return -1;
        }
        const std::int64_t packed =
            deflater.pack(nullptr, 0, sample, static_cast<std::size_t>(got), out, room, true);
        if (packed < 0) {
            code = ZIP_ER_INTERNAL;
            return -1;
        }
        if (packed < got) return 1;
    }
    return 0;
}

} // namespace

struct ZipFileDeflater::Job {
    Job(ZipFileDeflater* owner, const std::string& path, const platform::FileFacts& facts, int level)
        : owner(owner), path(path), facts(facts), level(level), whole(facts.size <= kWholeLimit) {
        zip_error_init(&error);
    }
    ~Job() { zip_error_fini(&error); }
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    ZipFileDeflater* owner;
    std::string path;
    platform::FileFacts facts;
    int level;
    bool whole; // small enough to be packed at once
    std::uint64_t index = std::numeric_limits<std::uint64_t>::max();
    zip_error_t error;

    // Shared with the workers, under the mutex.
    enum class State { waiting, packing, packed } state = State::waiting;
    bool byWorker = false; // counts in ahead_
    bool gone = false;     // libzip freed the source

    // The result of packing it whole (written by whoever packs it).
    int code = ZIP_ER_OK;
    int systemError = 0;
    bool grown = false; // past the limit since it was added: streamed instead
    bool stored = false; // deflating didn't make it smaller: kept as it is
    std::unique_ptr<char[]> packed;
    std::size_t packedSize = 0;

    // The writing thread's, while libzip reads it.
    File file;
    bool finished = false; // all of the file is packed (or, stored, read)
    const char* pending = nullptr;
    std::size_t pendingSize = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint64_t sent = 0; // packed bytes given to libzip
    bool complete = false;  // read to its end: size and CRC are final
};

// A thread's zlib stream and input buffer for packing files whole.
struct ZipFileDeflater::Packer {
    Deflater deflater;
    Deflater probe; // at kProbeLevel
    std::unique_ptr<char[]> input{new char[kWholeLimit + 1]};

    void pack(Job& job) {
        try {
            File file = openForReading(job.path, job.systemError);
            if (!file) {
                job.code = ZIP_ER_OPEN;
                return;
            }
            // One byte more than the limit shows a file that grew past it.
            const std::size_t size = std::fread(input.get(), 1, kWholeLimit + 1, file.get());
            if (std::ferror(file.get())) {
                job.systemError = errno;
                job.code = ZIP_ER_READ;
                return;
            }
            job.stored = false;
            job.grown = size > kWholeLimit;
            if (job.grown) return;
            if (!deflater.restart(job.level)) {
                job.code = ZIP_ER_MEMORY;
                return;
            }
            const std::size_t room = deflater.bound(size);
            job.packed.reset(new char[room]);
            const char* data = input.get();
            int code = ZIP_ER_OK;
            const int shrinks =
                size < kSamples * kWholeSample
                    ? 1
                    : anySampleShrinks(
                          [&](std::uint64_t at, std::size_t length, const char*& sample) {
                              sample = data + at;
                              return static_cast<std::int64_t>(std::min<std::uint64_t>(length, size - at));
                          },
                          size, kWholeSample, kProbeLevel, probe, job.packed.get(), room, code);
            if (shrinks < 0) {
                job.code = code;
                return;
            }
            const std::int64_t packedSize =
                shrinks ? deflater.pack(nullptr, 0, data, size, job.packed.get(), room, true)
                        : static_cast<std::int64_t>(size);
            if (packedSize < 0) {
                job.code = ZIP_ER_INTERNAL;
                return;
            }
            job.packedSize = static_cast<std::size_t>(packedSize);
            // As libzip's own deflate and zip do, data that doesn't shrink is stored. libzip
            // takes the method from the source's last word, with the CRC and sizes.
            job.stored = job.packedSize >= size;
            if (job.stored) {
                std::memcpy(job.packed.get(), input.get(), size); // the room holds as much
                job.packedSize = size;
            }
            job.size = size;
            job.crc = zipCrc32(0, input.get(), size);
        } catch (const std::bad_alloc&) {
            job.code = ZIP_ER_MEMORY;
        }
    }
};

// One chunk of a streamed file: the window before it and its bytes, and its packed form.
struct ZipFileDeflater::Piece {
    std::unique_ptr<char[]> buffer{new char[kWindow + kChunk]};
    std::size_t windowSize = 0;
    std::size_t size = 0;
    bool last = false; // ends the stream
    int level = 0;
    std::unique_ptr<char[]> packed;
    std::size_t room = 0;
    std::int64_t packedSize = 0;
    int code = ZIP_ER_OK; // what packing failed with

    // Shared with the workers, under the mutex.
    enum class State { idle, queued, packing, packed } state = State::idle;

    char* data() { return buffer.get() + kWindow; }

    void pack(Deflater& deflater) {
        packedSize = -1;
        code = ZIP_ER_MEMORY;
        if (!deflater.restart(level)) return;
        code = ZIP_ER_INTERNAL;
        packedSize = deflater.pack(data() - windowSize, windowSize, data(), size, packed.get(), room, last);
        if (packedSize >= 0) code = ZIP_ER_OK;
    }
};

// The writing thread's state of the streamed file: a ring of pieces read ahead, and the
// window the next one is primed with.
struct ZipFileDeflater::Streamer {
    std::vector<std::unique_ptr<Piece>> ring; // made as they are first needed
    std::size_t slots = 1;
    std::uint64_t read = 0; // pieces read into the ring
    std::uint64_t sent = 0; // pieces handed to libzip
    bool readAll = false;
    char window[kWindow];
    std::size_t windowSize = 0;

    Piece& piece(std::uint64_t number, std::size_t room) {
        std::unique_ptr<Piece>& slot = ring[number % slots];
        if (!slot) slot = std::make_unique<Piece>();
        if (slot->room < room) {
            slot->packed.reset(new char[room]);
            slot->room = room;
        }
        return *slot;
    }
};

namespace {

using Job = ZipFileDeflater::Job;

zip_int64_t failWith(Job& job, int code, int systemError = 0) {
    zip_error_set(&job.error, code, systemError);
    return -1;
}

zip_int64_t handle(Job& job, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    int code = ZIP_ER_OK, systemError = 0;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        code = job.owner->open(job, systemError);
        return code == ZIP_ER_OK ? 0 : failWith(job, code, systemError);
    case ZIP_SOURCE_READ: {
        const std::int64_t n = job.owner->read(
            job, static_cast<char*>(data), static_cast<std::size_t>(std::min<zip_uint64_t>(length, 1 << 30)), code,
            systemError);
        return n < 0 ? failWith(job, code, systemError) : n;
    }
    case ZIP_SOURCE_CLOSE:
        job.owner->close(job);
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        if (length < sizeof(*st)) return failWith(job, ZIP_ER_INVAL);
        zip_stat_init(st);
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        st->size = job.complete ? job.size : job.facts.size;
        st->mtime = static_cast<time_t>(job.facts.modified);
        // Deflated as far as libzip knows before it copies the data, so it adds no layers.
        st->comp_method = job.complete && job.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        st->encryption_method = ZIP_EM_NONE;
        if (job.complete) { // what libzip writes into the headers once it copied the data
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = job.crc;
            st->comp_size = job.sent;
        }
        return sizeof(*st);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
        auto* attributes = static_cast<zip_file_attributes_t*>(data);
        if (length < sizeof(*attributes)) return failWith(job, ZIP_ER_INVAL);
        attributes->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES |
                             ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
        attributes->host_system = ZIP_OPSYS_UNIX;
        attributes->external_file_attributes = (job.facts.mode & 0xFFFFu) << 16;
        attributes->general_purpose_bit_flags = job.complete && job.stored ? 0 : compressionOptionBits(job.level);
        attributes->general_purpose_bit_mask = 0x6;
        return sizeof(*attributes);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&job.error, data, length);
    case ZIP_SOURCE_FREE:
        job.owner->dropped(job);
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_GET_FILE_ATTRIBUTES, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        return failWith(job, ZIP_ER_OPNOTSUPP);
    }
}

zip_int64_t jobCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& job = *static_cast<Job*>(state);
    try {
        return handle(job, data, length, command);
    } catch (const std::bad_alloc&) { // never into libzip's C code
        return failWith(job, ZIP_ER_MEMORY);
    }
}

} // namespace

ZipFileDeflater::ZipFileDeflater() = default;

ZipFileDeflater::~ZipFileDeflater() {
    stop();
}

zip_source_t* ZipFileDeflater::createSource(const std::string& path, const platform::FileFacts& facts, int level,
                                            Job*& job, zip_error_t* error) {
    auto created = std::make_unique<Job>(this, path, facts, level);
    zip_source_t* source = zip_source_function_create(jobCallback, created.get(), error);
    if (!source) return nullptr;
    job = created.get();
    jobs_.push_back(std::move(created));
    return source;
}

void ZipFileDeflater::placed(Job* job, std::uint64_t index) { job->index = index; }

void ZipFileDeflater::start() {
    stop();
    plan_.clear();
    bool streams = false;
    for (auto& job : jobs_) {
        if (job->gone || job->index == std::numeric_limits<std::uint64_t>::max()) continue;
        if (job->whole) plan_.push_back(job.get());
        else streams = true;
    }
    std::sort(plan_.begin(), plan_.end(), [](const Job* a, const Job* b) { return a->index < b->index; });
    next_ = 0;
    ahead_ = 0;
    queued_.clear();
    stopping_ = false;
    if (plan_.size() < 2 && !streams) return; // nothing to share
    const unsigned workers = std::min(platform::usableProcessorCount() - 1, kMaxWorkers);
    for (unsigned i = 0; i < workers; ++i) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) { // fewer helpers: libzip's thread packs the rest
            break;
        }
    }
}

void ZipFileDeflater::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    workToDo_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

// Packs chunks of the streamed file first, as libzip waits for them; else whole files in
// archive order, at most kAhead before libzip reads them.
void ZipFileDeflater::work() {
    std::unique_ptr<Packer> packer;
    std::unique_lock lock(mutex_);
    for (;;) {
        workToDo_.wait(lock, [this] {
            return stopping_ || !queued_.empty() || (next_ < plan_.size() && ahead_ < kAhead);
        });
        if (stopping_) return;
        if (!queued_.empty()) {
            Piece& piece = *queued_.front();
            queued_.pop_front();
            piece.state = Piece::State::packing;
            lock.unlock();
            try {
                if (!packer) packer = std::make_unique<Packer>();
                piece.pack(packer->deflater);
            } catch (const std::bad_alloc&) {
                piece.packedSize = -1;
                piece.code = ZIP_ER_MEMORY;
            }
            lock.lock();
            piece.state = Piece::State::packed;
            packed_.notify_one();
            continue;
        }
        Job& job = *plan_[next_++];
        if (job.state != Job::State::waiting || job.gone) continue;
        job.state = Job::State::packing;
        job.byWorker = true;
        ++ahead_;
        lock.unlock();
        try {
            if (!packer) packer = std::make_unique<Packer>();
            packer->pack(job);
        } catch (const std::bad_alloc&) {
            job.code = ZIP_ER_MEMORY;
        }
        lock.lock();
        job.state = Job::State::packed;
        packed_.notify_one();
    }
}

ZipFileDeflater::Packer& ZipFileDeflater::ownPacker() {
    if (!packer_) packer_ = std::make_unique<Packer>();
    return *packer_;
}

int ZipFileDeflater::open(Job& job, int& systemError) {
    job.sent = 0;
    job.complete = false;
    job.finished = false;
    job.pendingSize = 0;
    if (job.whole) {
        std::unique_lock lock(mutex_);
        if (job.state == Job::State::waiting) { // no worker got to it: packed here
            job.state = Job::State::packing;
            lock.unlock();
            ownPacker().pack(job);
            lock.lock();
            job.state = Job::State::packed;
        } else {
            packed_.wait(lock, [&] { return job.state == Job::State::packed; });
        }
        if (job.code != ZIP_ER_OK) {
            systemError = job.systemError;
            return job.code;
        }
        if (!job.grown) {
            job.pending = job.packed.get();
            job.pendingSize = job.packedSize;
            job.finished = true;
            return ZIP_ER_OK;
        }
    }
    job.file = openForReading(job.path, systemError);
    if (!job.file) return ZIP_ER_OPEN;
    if (!streamer_) {
        streamer_ = std::make_unique<Streamer>();
        const std::size_t threads = std::min<std::size_t>(platform::usableProcessorCount(), kMaxWorkers + 1);
        streamer_->slots = std::clamp<std::size_t>(2 * threads, 2, kMaxInFlight);
        streamer_->ring.resize(streamer_->slots);
    }
    endStream();
    Deflater& deflater = ownPacker().deflater;
    if (!deflater.restart(job.level)) return ZIP_ER_MEMORY;
    const std::size_t room = deflater.bound(kChunk);
    Piece& first = streamer_->piece(0, room);
    int code = ZIP_ER_OK;
    // Read at their places, so the file's position stays at its start.
    const int shrinks = anySampleShrinks(
        [&](std::uint64_t at, std::size_t length, const char*& sample) {
            sample = first.data();
            return static_cast<std::int64_t>(::pread(fileno(job.file.get()), first.data(), length, static_cast<off_t>(at)));
        },
        job.facts.size, kSample, job.level, deflater, first.packed.get(), first.room, code);
    if (shrinks < 0) return code;
    job.stored = shrinks == 0;
    job.size = 0;
    job.crc = 0;
    return ZIP_ER_OK;
}

std::int64_t ZipFileDeflater::read(Job& job, char* data, std::size_t length, int& code, int& systemError) {
    while (job.pendingSize == 0 && !job.finished) {
        code = job.stored ? readNextChunk(job, systemError) : sendNextPiece(job, systemError);
        if (code != ZIP_ER_OK) return -1;
    }
    const std::size_t count = std::min(length, job.pendingSize);
    std::memcpy(data, job.pending, count);
    job.pending += count;
    job.pendingSize -= count;
    job.sent += count;
    job.complete = job.finished && job.pendingSize == 0;
    return static_cast<std::int64_t>(count);
}

void ZipFileDeflater::close(Job& job) {
    job.file.reset();
    job.pending = nullptr;
    job.pendingSize = 0;
    if (!job.whole || job.grown) endStream();
    if (!job.whole) return;
    std::lock_guard lock(mutex_);
    job.packed.reset(); // read: its room goes to the next one
    job.code = ZIP_ER_OK;
    job.grown = false;
    job.state = Job::State::waiting; // packed again if libzip opens it again
    if (job.byWorker) {
        job.byWorker = false;
        --ahead_;
        workToDo_.notify_one();
    }
}

void ZipFileDeflater::dropped(Job& job) {
    std::lock_guard lock(mutex_);
    job.gone = true;
    if (job.state == Job::State::packed) {
        job.packed.reset();
        if (job.byWorker) {
            job.byWorker = false;
            --ahead_;
            workToDo_.notify_one();
        }
    }
}

// Takes back the pieces of a stream libzip stopped reading: none is queued or packed
// any more when this returns, so the ring is free for the next file.
void ZipFileDeflater::endStream() {
    if (!streamer_) return;
    Streamer& streamer = *streamer_;
    std::unique_lock lock(mutex_);
    queued_.clear();
    packed_.wait(lock, [&] {
        return std::none_of(streamer.ring.begin(), streamer.ring.end(),
                            [](const auto& piece) { return piece && piece->state == Piece::State::packing; });
    });
    for (auto& piece : streamer.ring)
        if (piece) piece->state = Piece::State::idle;
    streamer.read = 0;
    streamer.sent = 0;
    streamer.readAll = false;
    streamer.windowSize = 0;
}

// Reads the next chunk of a file that is stored as it is.
int ZipFileDeflater::readNextChunk(Job& job, int& systemError) {
    char* in = streamer_->piece(0, 0).data();
    const std::size_t got = std::fread(in, 1, kChunk, job.file.get());
    if (std::ferror(job.file.get())) {
        systemError = errno;
        return ZIP_ER_READ;
    }
    job.crc = zipCrc32(job.crc, in, got);
    job.size += got;
    job.finished = got < kChunk;
    job.pending = in;
    job.pendingSize = got;
    return ZIP_ER_OK;
}

// Reads chunks into the ring until it is full or the file ends, each primed with the end
// of the one before, and queues them for the workers. A short chunk is the file's last.
void ZipFileDeflater::readAhead(Job& job, int& code, int& systemError) {
    Streamer& streamer = *streamer_;
    const std::size_t room = streamer.ring[0]->room;
    while (!streamer.readAll && streamer.read - streamer.sent < streamer.slots) {
        // The slot's last piece was handed to libzip and copied out already.
        Piece& piece = streamer.piece(streamer.read, room);
        const std::size_t got = std::fread(piece.data(), 1, kChunk, job.file.get());
        if (std::ferror(job.file.get())) {
            systemError = errno;
            code = ZIP_ER_READ;
            return;
        }
        std::memcpy(piece.data() - streamer.windowSize, streamer.window + kWindow - streamer.windowSize,
                    streamer.windowSize);
        piece.windowSize = streamer.windowSize;
        piece.size = got;
        piece.last = got < kChunk;
        piece.level = job.level;
        job.crc = zipCrc32(job.crc, piece.data(), got);
        job.size += got;
        if (!piece.last) { // the next chunk refers back into the end of this one
            std::memcpy(streamer.window, piece.data() + got - kWindow, kWindow);
            streamer.windowSize = kWindow;
        }
        streamer.readAll = piece.last;
        ++streamer.read;
        {
            std::lock_guard lock(mutex_);
            piece.state = Piece::State::queued;
            queued_.push_back(&piece);
        }
        workToDo_.notify_one();
    }
}

// Hands libzip the next chunk in the file's order, packed by a worker or, when none has
// taken it yet, here.
int ZipFileDeflater::sendNextPiece(Job& job, int& systemError) {
    int code = ZIP_ER_OK;
    readAhead(job, code, systemError);
    if (code != ZIP_ER_OK) return code;
    Streamer& streamer = *streamer_;
    Piece& piece = *streamer.ring[streamer.sent % streamer.slots];
    {
        std::unique_lock lock(mutex_);
        if (piece.state == Piece::State::queued) { // the oldest queued: the front
            queued_.pop_front();
            piece.state = Piece::State::packing;
            lock.unlock();
            piece.pack(ownPacker().deflater);
            lock.lock();
            piece.state = Piece::State::packed;
        } else {
            packed_.wait(lock, [&] { return piece.state == Piece::State::packed; });
        }
    }
    ++streamer.sent;
    if (piece.packedSize < 0) return piece.code;
    job.finished = piece.last;
    job.pending = piece.packed.get();
    job.pendingSize = static_cast<std::size_t>(piece.packedSize);
    return ZIP_ER_OK;
}

} // namespace orv
