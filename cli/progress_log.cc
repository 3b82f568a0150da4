#include "cli/progress_log.h"

#include <string>

#include "harvest/texts.h"

namespace cli {
namespace {

bool EndsProduct(std::string_view text) {
  const harvest::Texts& texts = harvest::GbkTexts();
  const std::string end_opening =
      std::string(harvest::kAsterisks) + "\r\n" + texts.end_intro;
  return text == texts.skip_line || text.starts_with(end_opening);
}

}  // namespace

ProgressLog::ProgressLog(base::RunLog& inner, std::ostream* progress)
    : inner_(inner), progress_(progress) {}

void ProgressLog::SetTotal(std::size_t total) {
  std::lock_guard lock(mutex_);
  total_ = total;
  // The run starts before its total is known here, so texts may already have drawn
  // the line with a total of 0.
  if (progress_ != nullptr) *progress_ << "\r\033[K";
  DrawLocked();
}

void ProgressLog::AppendLog(std::string_view text) {
  std::lock_guard lock(mutex_);
  // The progress line is wiped first so that the text starts on a clean line.
  if (progress_ != nullptr) *progress_ << "\r\033[K" << std::flush;
  inner_.AppendLog(text);
  if (text.ends_with(" is OK!")) ++pictures_stored_;
  if (EndsProduct(text)) ++products_done_;
  DrawLocked();
}

void ProgressLog::ClearLog() { inner_.ClearLog(); }

std::size_t ProgressLog::ProductsDone() const {
  std::lock_guard lock(mutex_);
  return products_done_;
}

std::size_t ProgressLog::PicturesStored() const {
  std::lock_guard lock(mutex_);
  return pictures_stored_;
}

void ProgressLog::Finish() {
  std::lock_guard lock(mutex_);
  if (progress_ != nullptr) *progress_ << "\n" << std::flush;
}

void ProgressLog::DrawLocked() {
  if (progress_ == nullptr) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
  *progress_ << "products " << products_done_ << "/" << total_ << ", pictures "
             << pictures_stored_ << ", " << seconds / 60 << ":"
             << (seconds % 60 < 10 ? "0" : "") << seconds % 60 << std::flush;
}

}  // namespace cli
