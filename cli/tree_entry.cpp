/*
 * Rebuilds an entry's path by following parent indexes up to the root at index 0, then joining the
 * names in reverse.
 */
#include "tree_entry.h"

namespace mcuclean::tree {

std::string relativePathOf(const std::vector<Entry>& entries, size_t index) {
  std::vector<size_t> chain;  // from `index` up to the root's child
  for (size_t at = index; at != 0; at = entries[at].parent) chain.push_back(at);
  // Separators number one less than names: "a/bc" needs 1 + 3 bytes.
  size_t size = chain.empty() ? 0 : chain.size() - 1;
  for (const size_t at : chain) size += entries[at].name.size();
  std::string path;
  path.reserve(size);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += entries[*it].name;
  }
  return path;
}

}  // namespace mcuclean::tree
