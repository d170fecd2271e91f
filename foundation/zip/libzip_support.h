#pragma once
// Small helpers over libzip shared by the reader and the writer: a data source over a
// seekable std::istream (an archive read from a stream, or a stream's content added to an
// archive; the stream stays the caller's), and libzip's error texts.
#include <istream>
#include <string>

#include <zip.h>

namespace orv {

// The source reads the stream from its start; the stream must outlive the source.
// nullptr (with error set) when it can't be created.
zip_source_t* createStreamSource(std::istream& stream, zip_error_t* error);

// An error record for libzip to fill, released when it goes. Its text is libzip's own,
// with the system's or zlib's part of the error when there is one.
class LibzipError {
public:
    LibzipError() { zip_error_init(&error_); }
    ~LibzipError() { zip_error_fini(&error_); }
    LibzipError(const LibzipError&) = delete;
    LibzipError& operator=(const LibzipError&) = delete;

    zip_error_t* get() { return &error_; }
    int code() { return zip_error_code_zip(&error_); }
    std::string text() { return zip_error_strerror(&error_); }

private:
    zip_error_t error_;
};

// libzip's archive over source opened with zip_open's flags, or null with error telling
// why (a null source too: its error is there already); a source it didn't take is freed.
zip_t* openLibzipArchive(zip_source_t* source, int flags, LibzipError& error);
// The same over the file at path.
zip_t* openLibzipArchive(const std::string& path, int flags, LibzipError& error);

// Throws EZipError (notZip) when path is an empty file: libzip would take it for an
// archive without entries.
void rejectEmptyArchiveFile(const std::string& path);

} // namespace orv
