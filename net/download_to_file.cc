#include "net/download_to_file.h"

#include <optional>

#include "net/curl_transfer.h"

namespace net {
namespace {

using base::ErrorCode;

constexpr long long kFileLimit = 256LL << 20;

class FileSink : public TransferSink {
 public:
  explicit FileSink(base::FileReplacement& file) : file_(file) {}

  void OnHeaderLine(std::string_view) override {}

  bool OnBody(long status, std::string_view bytes) override {
    // An error page is no picture: stop at its first byte.
    if (status < 200 || status > 299) {
      stop_ = base::Error{ErrorCode::kHttpStatus, "status " + std::to_string(status)};
      return false;
    }
    written_ += static_cast<long long>(bytes.size());
    if (written_ > kFileLimit) {
      stop_ = base::Error{ErrorCode::kTooLarge, "a download over 256 MiB"};
      return false;
    }
    if (base::Result<void> put = file_.Write(bytes); !put) {
      stop_ = put.error();
      return false;
    }
    return true;
  }

  const std::optional<base::Error>& stop() const { return stop_; }

 private:
  base::FileReplacement& file_;
  long long written_ = 0;
  std::optional<base::Error> stop_;
};

}  // namespace

base::Result<void> DownloadInto(const std::string& url, base::FileReplacement& file,
                                const TransferOptions& options) {
  if (url.empty()) return base::Fail(ErrorCode::kInvalidArgument, "empty address");
  FileSink sink(file);
  const base::Result<long> status =
      Transfer(url,
               TransferSpec{.user_agent = "Mozilla/5.0",
                            .max_announced_size = kFileLimit,
                            .options = options},
               sink);
  if (sink.stop()) return std::unexpected(*sink.stop());
  if (!status) return std::unexpected(status.error());
  if (*status < 200 || *status > 299)
    return base::Fail(ErrorCode::kHttpStatus, "status " + std::to_string(*status));
  return file.Close();
}

base::Result<void> DownloadFile(const std::string& url, const std::string& path,
                                const TransferOptions& options) {
  if (url.empty() || path.empty())
    return base::Fail(ErrorCode::kInvalidArgument, "empty address or path");
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(path);
  if (!file) return std::unexpected(file.error());
  if (base::Result<void> done = DownloadInto(url, *file, options); !done) return done;
  return file->Commit();
}

bool DownloadToFile(const std::string& url, const std::string& path) {
  try {
    return DownloadFile(url, path).has_value();
  } catch (...) {
    return false;
  }
}

}  // namespace net
