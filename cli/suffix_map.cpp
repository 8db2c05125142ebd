#include "suffix_map.h"

namespace mcuclean::tree {

namespace {

std::string foldAscii(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

}  // namespace

SuffixMap::SuffixMap() {
  for (const RemoverInfo& info : removers())
    for (std::string_view suffix : info.treeSuffixes) bySuffix_[std::string(suffix)] = info.remover;
}

bool SuffixMap::add(std::string_view mapping) {
  const size_t equals = mapping.find('=');
  if (equals == std::string_view::npos) return false;
  std::string_view suffix = mapping.substr(0, equals);
  if (!suffix.empty() && suffix[0] == '.') suffix.remove_prefix(1);
  if (suffix.empty() || suffix.find_first_of("./") != std::string_view::npos) return false;
  const std::string_view remover = mapping.substr(equals + 1);
  std::optional<Remover> chosen;
  if (remover == "a51") {
    chosen = Remover::A51;
  } else if (remover == "delphi") {
    chosen = Remover::Delphi;
  } else if (remover == "cpp") {
    chosen = Remover::Cpp;
  } else if (remover != "copy") {
    return false;
  }
  bySuffix_[foldAscii(suffix)] = chosen;
  return true;
}

std::optional<Remover> SuffixMap::removerFor(std::string_view fileName) const {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto found = bySuffix_.find(foldAscii(fileName.substr(dot + 1)));
  return found == bySuffix_.end() ? std::nullopt : found->second;
}

}  // namespace mcuclean::tree
