#pragma once
// A libzip data source over a seekable std::istream: lets an archive be read from a
// stream, or a stream's content be added to an archive. The stream stays the caller's.
#include <istream>

#include <zip.h>

namespace orv {

// The source reads the stream from its start; the stream must outlive the source.
// nullptr (with error set) when it can't be created.
zip_source_t* createStreamSource(std::istream& stream, zip_error_t* error);

} // namespace orv
