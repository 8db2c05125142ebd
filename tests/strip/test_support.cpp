#include "test_support.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <new>
#include <random>
#include <sstream>

#include "tests/strip/raw_lines.h"

namespace mcuclean::testing {

std::string escaped(std::string_view bytes) {
  std::string text = "\"";
  for (unsigned char c : bytes) {
    switch (c) {
      case '\r':
        text += "\\r";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\t':
        text += "\\t";
        break;
      case '"':
        text += "\\\"";
        break;
      case '\\':
        text += "\\\\";
        break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          text += hex;
        } else {
          text += static_cast<char>(c);
        }
    }
  }
  return text + "\"";
}

std::string filterBulk(LineFilter& filter, std::string_view raw) {
  std::string out(maxBulkOutput(raw.size()), '\xee');
  const char* end = filter.filterLines(raw, out.data());
  out.resize(end - out.data());
  return out;
}

std::string plainBulk(Remover remover, std::string_view raw, bool& inside) {
  std::string out(maxBulkOutput(raw.size()), '\xee');
  char* end = nullptr;
  switch (remover) {
    case Remover::A51:
      end = bulk::plainMarkerLines(";", raw, out.data());
      break;
    case Remover::Delphi:
      end = bulk::plainMarkerLines("//", raw, out.data());
      break;
    case Remover::Cpp:
      end = bulk::plainCppLines(raw, out.data(), inside);
      break;
  }
  out.resize(end - out.data());
  return out;
}

std::string filterPerLine(LineFilter& filter, std::string_view raw) {
  std::string target;
  std::string output;
  for (const RawLine& line : rawLinesOf(raw)) {
    filter.filterLine(line.line + ' ', output);
    target += output + "\r\n";
  }
  return target;
}

bool symbolicLinkMade(const std::string& target, const std::string& link) {
  std::error_code error;
  std::filesystem::create_symlink(target, link, error);
  if (!error) return true;
#ifdef _WIN32
  std::printf("note: %s is not made: symbolic links refused (%s)\n", link.c_str(),
              error.message().c_str());
#else
  ADD_FAILURE() << "cannot make the symbolic link " << link << ": " << error.message();
#endif
  return false;
}

std::string filterMixed(LineFilter& filter, std::string_view raw, std::mt19937& random) {
  std::string target;
  size_t begin = 0;
  while (begin < raw.size()) {
    size_t end = begin;
    for (int lines = 1 + random() % 5; lines > 0 && end < raw.size(); --lines) {
      const size_t lf = raw.find('\n', end);
      end = lf == std::string_view::npos ? raw.size() : lf + 1;
    }
    const std::string_view group = raw.substr(begin, end - begin);
    // The bulk path takes whole lines only.
    if (group.back() != '\n' || random() % 3 == 0) {
      target += filterPerLine(filter, group);
    } else {
      target += filterBulk(filter, group);
    }
    begin = end;
  }
  return target;
}

void TempDirTest::SetUp() {
  std::random_device random;
  dir_ = std::filesystem::temp_directory_path() /
         ("mcuclean-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(dir_);
}

void TempDirTest::TearDown() {
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::string TempDirTest::path(std::string_view name) const { return (dir_ / name).string(); }

void TempDirTest::writeFile(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempDirTest::readFile(std::string_view name) const { return readWholeFile(path(name)); }

bool TempDirTest::exists(std::string_view name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(dir_ / name));
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int FaultyFileSystem::open(const char* path, int flags, mode_t mode) {
  const std::string_view name(path);
  if (!refusedSuffix_.empty() && name.size() >= refusedSuffix_.size() &&
      name.substr(name.size() - refusedSuffix_.size()) == refusedSuffix_) {
    errno = refuseErr_;
    return -1;
  }
  return FileSystem::open(path, flags, mode);
}

ssize_t FaultyFileSystem::read(int fd, void* buf, size_t count) {
  if (goodReads_ >= 0 && reads >= goodReads_) {
    errno = readErr_;
    return -1;
  }
  ++reads;
  if (readsRunOutOfMemory_) throw std::bad_alloc();
  if (readLimit_ > 0 && count > readLimit_) count = readLimit_;
  return FileSystem::read(fd, buf, count);
}

ssize_t FaultyFileSystem::write(int fd, const void* buf, size_t count) {
  ++writes;
  if (written >= writeBudget_) {
    errno = writeErr_;
    return writeErr_ == 0 ? 0 : -1;
  }
  if (writeLimit_ > 0 && count > writeLimit_) count = writeLimit_;
  if (count > writeBudget_ - written) count = writeBudget_ - written;
  const ssize_t done = FileSystem::write(fd, buf, count);
  if (done > 0) written += done;
  return done;
}

int FaultyFileSystem::close(int fd) {
  const int result = FileSystem::close(fd);
  if (closeErr_ != 0) {
    errno = closeErr_;
    return -1;
  }
  return result;
}

std::string marksText(const QuickMarks& m) {
  std::string text;
  const auto field = [&](const char* name, uint64_t bits) {
    text += std::string(name) + '=' + std::to_string(bits) + ' ';
  };
  field("lf", m.lf);
  field("cr", m.cr);
  field("cut", m.cut);
  field("needsFilter", m.needsFilter);
  field("quotes", m.quotes);
  field("otherQuotes", m.otherQuotes);
  field("braces", m.braces);
  field("braceEnds", m.braceEnds);
  field("parens", m.parens);
  field("parenEnds", m.parenEnds);
  return text;
}

}  // namespace mcuclean::testing
