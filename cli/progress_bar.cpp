#include "progress_bar.h"

#include <chrono>
#include <cstdio>

namespace mcuclean::tree {

namespace {

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1e6);
  return text;
}

std::string minutesAndSeconds(double seconds) {
  const long whole = static_cast<long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

void ProgressBar::filesListed(size_t files, uint64_t bytes) {
  totalFiles_ = files;
  totalBytes_ = bytes;
  thread_ = std::thread([this] { loop(); });
}

ProgressBar::~ProgressBar() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_one();
  thread_.join();
  messages_.clearBar();
}

// A file left out was never started: the bar counts the work done.
void ProgressBar::fileDone(const FileOutcome& outcome) {
  if (outcome.status == FileOutcome::Status::NotWritten) return;
  files_.fetch_add(1, std::memory_order_relaxed);
  bytes_.fetch_add(outcome.bytesIn, std::memory_order_relaxed);
}

void ProgressBar::loop() {
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopped_; })) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    messages_.drawBar(barText(elapsed));
  }
}

std::string ProgressBar::barText(double elapsed) const {
  const size_t files = files_.load(std::memory_order_relaxed);
  const uint64_t bytes = bytes_.load(std::memory_order_relaxed);
  const double rate = elapsed > 0 ? static_cast<double>(bytes) / elapsed : 0;
  constexpr int kWidth = 24;
  const int filled = totalBytes_ == 0 ? kWidth
                                      : static_cast<int>(kWidth * static_cast<double>(bytes) /
                                                         static_cast<double>(totalBytes_));
  // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) about
  // "[" + std::string(...).
  std::string bar = "[";
  bar.append(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  bar += "] ";
  bar += std::to_string(files) + "/" + std::to_string(totalFiles_) + " files, ";
  bar += megabytes(bytes) + "/" + megabytes(totalBytes_) + " MB, ";
  bar += megabytes(static_cast<uint64_t>(rate)) + " MB/s";
  if (rate > 0) {
    bar += ", " + minutesAndSeconds(static_cast<double>(totalBytes_ - bytes) / rate) + " left";
  }
  return bar;
}

}  // namespace mcuclean::tree
