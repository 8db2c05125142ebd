#include "suffix_map.h"

#include "strip/ascii_case.h"

namespace mcuclean::tree {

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
  for (const RemoverInfo& info : removers())
    if (remover == info.name) chosen = info.remover;
  if (!chosen && remover != "copy") return false;
  bySuffix_[lowerAscii(suffix)] = chosen;
  return true;
}

std::optional<Remover> SuffixMap::removerFor(std::string_view fileName) const {
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto found = bySuffix_.find(lowerAscii(fileName.substr(dot + 1)));
  return found == bySuffix_.end() ? std::nullopt : found->second;
}

}  // namespace mcuclean::tree
