// Helpers over libzip (see libzip_support.h).
#include "foundation/zip/libzip_support.h"

#include "foundation/zip/zip_types.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace orv {

namespace {

// State behind one libzip source: the stream it reads, the size found by the last measure() (SEEK
// works from it), and the error that ZIP_SOURCE_ERROR hands back. createStreamSource allocates it
// and ZIP_SOURCE_FREE deletes it.
struct StreamSource {
    std::istream* stream;
    zip_uint64_t size = 0;
    zip_error_t error;
};

// A stream tells no cause of its own: the system part of the error is a generic I/O
// error (for the codes that have one), never whatever errno happens to hold.
zip_int64_t failWith(StreamSource& source, int code) {
    zip_error_set(&source.error, code, EIO);
    return -1;
}

// Finds the stream's size and leaves its position where it was.
bool measure(StreamSource& source) {
    std::istream& in = *source.stream;
    // A stream left in a failed or end-of-file state makes tellg() return -1, so the flags are
    // reset before measuring.
    in.clear();
    const auto position = in.tellg();
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    in.seekg(position);
    // Checked after seeking back, so a failure at any of the three steps is caught here.
    if (!in || position < 0 || end < 0) return false;
    source.size = static_cast<zip_uint64_t>(end);
    return true;
}

// Measures first so that later SEEK commands have the size, then moves to the start. Opening
// always reads from the beginning, wherever the caller left the stream.
bool rewind(StreamSource& source) {
    if (!measure(source)) return false;
    source.stream->seekg(0, std::ios::beg);
    return static_cast<bool>(*source.stream);
}

zip_int64_t streamCallback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& source = *static_cast<StreamSource*>(state);
    std::istream& in = *source.stream;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        return rewind(source) ? 0 : failWith(source, ZIP_ER_READ);
    case ZIP_SOURCE_READ: {
        // A read that hits the end sets eofbit and failbit but not badbit. gcount() gives the
        // bytes actually read, so returning 0 at the end tells libzip the data is over.
        in.read(static_cast<char*>(data), static_cast<std::streamsize>(length));
        const std::streamsize got = in.gcount();
        if (in.bad()) return failWith(source, ZIP_ER_READ);
        in.clear(); // a short read at the end is not an error
        return got;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(data);
        // libzip passes a buffer of at least one zip_stat_t; anything shorter is refused rather
        // than overrun.
        if (length < sizeof(*st)) return failWith(source, ZIP_ER_INVAL);
        if (!measure(source)) return failWith(source, ZIP_ER_READ);
        zip_stat_init(st);
        st->size = source.size;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_SEEK: {
        const auto position = in.tellg();
        // The offset is worked out from the current position and the size cached by the last
        // measure; a failed tellg() counts as position 0. On an invalid target the helper has
        // already filled source.error, so the callback just returns -1.
        const zip_int64_t target = zip_source_seek_compute_offset(
            static_cast<zip_uint64_t>(position < 0 ? 0 : static_cast<std::int64_t>(position)), source.size, data,
            length, &source.error);
        if (target < 0) return -1;
        // Clears eofbit from an earlier read; otherwise the seekg that follows would fail.
        in.clear();
        in.seekg(target, std::ios::beg);
        return in ? 0 : failWith(source, ZIP_ER_SEEK);
    }
    case ZIP_SOURCE_TELL: {
        const auto position = in.tellg();
        return position < 0 ? failWith(source, ZIP_ER_TELL) : static_cast<zip_int64_t>(position);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source.error);
        // Last command libzip sends; nothing may touch the state after this.
        delete &source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends with -1.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SUPPORTS, -1);
    default:
        return failWith(source, ZIP_ER_OPNOTSUPP);
    }
}

} // namespace

zip_source_t* createStreamSource(std::istream& stream, zip_error_t* error) {
    auto* state = new StreamSource{&stream, 0, {}};
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function_create(streamCallback, state, error);
    // A source that was never created never receives ZIP_SOURCE_FREE, so the state is released
    // here instead.
    if (!source) {
        zip_error_fini(&state->error);
        delete state;
    }
    return source;
}

zip_t* openLibzipArchive(zip_source_t* source, int flags, LibzipError& error) {
    zip_t* archive = source ? zip_open_from_source(source, flags, error.get()) : nullptr;
    // libzip takes the source only when the open succeeds; on failure it stays with the caller and
    // is freed here.
    if (!archive && source) zip_source_free(source);
    return archive;
}

zip_t* openLibzipArchive(const std::string& path, int flags, LibzipError& error) {
    // Start 0 and length -1 select the whole file. A null from zip_source_file_create goes through
    // the overload above, which then returns null.
    return openLibzipArchive(zip_source_file_create(path.c_str(), 0, -1, error.get()), flags, error);
}

void rejectEmptyArchiveFile(const std::string& path) {
    std::error_code ec;
    // Errors go to ec and are not thrown. A missing or unreadable path passes this test and is
    // left for the open to report.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
        throw EZipError(ZipResult::notZip, "\"" + path + "\" is not a ZIP archive: the file is empty");
}

} // namespace orv
