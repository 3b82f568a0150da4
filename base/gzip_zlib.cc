/*
 * Compresses the whole input with a single deflate call into a buffer sized beforehand, so there
 * is no output loop; the string is then cut to the bytes written.
 */
#include <zlib.h>

#include "base/gzip.h"

namespace base {

Result<std::string> Gzip(std::string_view bytes) {
  // Exactly 1 GiB still passes, and the bound keeps the size within avail_in's 32 bits.
  if (bytes.size() > (std::size_t{1} << 30))
    return Fail(ErrorCode::kTooLarge, "over 1 GiB", Cause::kTooLarge);
  z_stream stream{};
  // 15 window bits, plus 16: a gzip header and trailer around the deflate data.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                   Z_DEFAULT_STRATEGY) != Z_OK)
    return Fail(ErrorCode::kIo, "zlib cannot start");
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH must end the stream in this one call; any other result counts as failure.
  const int done = deflate(&stream, Z_FINISH);
  const std::size_t size = stream.total_out;
  deflateEnd(&stream);
  if (done != Z_STREAM_END) return Fail(ErrorCode::kIo, "zlib cannot compress");
  out.resize(size);
  return out;
}

}  // namespace base
