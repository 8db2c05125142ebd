// Files for the command-line tests: a fresh folder per test and the bytes of
// a file.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace mcuclean::test {

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The parts one after the other, numbers in decimal: a name such as "d3/f12.c".
// Built by appending, because GCC 12 at -O3 warns of an overlapping copy,
// wrongly, where a literal is added to a std::string in front of it.
inline void appendPart(std::string& text, std::string_view part) { text.append(part); }
inline void appendPart(std::string& text, long long number) { text.append(std::to_string(number)); }
template <class... Parts>
std::string joined(const Parts&... parts) {
  std::string text;
  (appendPart(text, parts), ...);
  return text;
}

// The path as the core takes it: its bytes on POSIX, UTF-8 on Windows.
inline std::string pathText(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The permission bits of `path` itself (a link is not followed).
inline mode_t modeOf(const std::filesystem::path& path) {
  std::error_code error;
  return static_cast<mode_t>(std::filesystem::symlink_status(path, error).permissions() &
                             std::filesystem::perms::mask);
}

// The temporary files a run left anywhere below `root`, by path.
inline std::vector<std::string> temporariesLeftIn(const std::filesystem::path& root) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename().string().starts_with(".mcuclean-tmp")) {
      left.push_back(entry.path().string());
    }
  }
  return left;
}

// A new folder under the system's temporary folder, named from `prefix`, the
// process and a random number, and removed with everything in it at the end,
// read-only folders a test left behind included.
class TestFolder {
 public:
  explicit TestFolder(std::string_view prefix) {
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            (std::string(prefix) + "-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(path_, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error) && !it->is_symlink(error)) makeWritable(it->path());
    }
    makeWritable(path_);
    std::filesystem::remove_all(path_, error);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  static void makeWritable(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::permissions(folder, std::filesystem::perms(0755), error);
  }

  std::filesystem::path path_;
};

}  // namespace mcuclean::test
