// A look at what a tree run would write, before anything is written: the
// files its walk lists, and one file's conversion held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "file_failure.h"
#include "folder_tree.h"
#include "strip/options.h"
#include "tree.h"
#include "tree_entry.h"

namespace mcuclean::tree {

// What the walk listed, shared by the files of one survey. Each entry holds
// its own name and its folder, so the survey's memory stays linear in the
// tree however deep it goes; a file's path is put together when asked for.
// The source folder the walk listed stays open, and its folders are opened
// from it for previews as a run opens them (see FolderTree).
struct SurveyedTree {
  std::string root;  // the source folder as given, without trailing slashes
  std::vector<Entry> entries;
  UniqueFd rootFolder;
  std::unique_ptr<FolderTree> folders;  // over `entries`, from `rootFolder`
  // What each folder that could not be opened said, for every file below it.
  mutable std::mutex lostMutex;
  mutable std::unordered_map<size_t, FileFailure> lost;
};

struct SurveyedFile {
  std::shared_ptr<const SurveyedTree> tree;
  size_t entry = 0;                // its index in tree->entries
  std::optional<Remover> remover;  // nullopt: copied
  uint64_t size = 0;

  // "a/b/name" below the source folder.
  std::string relative() const { return relativePathOf(tree->entries, entry); }
  // The path the run's messages show for it.
  std::string shown() const;
  const std::string& name() const { return tree->entries[entry].name; }
  // The entry of the folder holding it; 0 for the source folder.
  size_t folder() const { return tree->entries[entry].parent; }
};

struct Survey {
  std::string refusal;  // the run's own text when the source is no folder; then nothing else
  std::vector<SurveyedFile> files;    // in the walk's order, which is the run's
  std::vector<std::string> problems;  // "PATH: TEXT" for what the walk could not list
};

// Lists request.source as a run of `request` lists it (its map, its
// version-control rule); the target is not looked at.
Survey surveyTree(const Request& request);

struct FilePreview {
  std::string source;             // the file's bytes
  std::string output;             // the bytes a run of the request writes for it
  std::vector<Warning> warnings;  // what --warn reports for it, whether the request warns or not
  size_t comments = 0;            // the comments its reading finds, kept ones included
  size_t keptComments = 0;        // those the request's keep rules keep
};

// Converts the file `relative` below request.source in memory, exactly as a
// run of `request` would write it (a copied file's output is its bytes).
// Every folder on the way is opened without following a link, and so is the
// file, which must be a regular file. Holds the file and its output in
// memory; safe to call from several threads at once.
std::variant<FilePreview, FileFailure> previewFile(const Request& request,
                                                   const std::string& relative,
                                                   std::optional<Remover> remover);

// The same for a file of a survey, whose folders are opened from the folder
// the survey listed, each from its parent without following a link, and
// must be the folders the walk listed. `cursor` keeps the last file's
// folders open, so that files taken in the walk's order cost no lookups but
// the folders between them: a survey's files cost time linear in the tree.
// Safe to call from several threads at once, each with its own cursor.
std::variant<FilePreview, FileFailure> previewFile(const Request& request, const SurveyedFile& file,
                                                   FolderCursor& cursor);

// Takes a file's preview a piece at a time, so that the taker chooses what
// of it is held.
class PreviewSink {
 public:
  virtual ~PreviewSink() = default;
  // All of the file's bytes, in order, before any output.
  virtual void sourceBytes(std::string_view bytes) = 0;
  // All the bytes a run writes for it, in order, from one thread at a time.
  virtual void outputBytes(std::string_view bytes) = 0;
  // What --warn reports for it, whether the request warns or not.
  virtual void warning(const Warning& warning) = 0;
};

// The same as previewFile for a file of a survey, but handed to `sink` as
// it is read and written, and without the comments counted: it holds a read
// buffer and what the conversion itself holds, whatever the file's size.
// nullopt when all of it was handed over.
std::optional<FileFailure> streamPreview(const Request& request, const SurveyedFile& file,
                                         FolderCursor& cursor, PreviewSink& sink);

struct CommentCounts {
  size_t comments = 0;      // the comments its reading finds, kept ones included
  size_t keptComments = 0;  // those the request's keep rules keep
};

// streamPreview with the comments counted as previewFile counts them: the
// file is converted a second time, that output thrown away as it is written.
// `counts` is set only when nullopt is returned.
std::optional<FileFailure> streamCountedPreview(const Request& request, const SurveyedFile& file,
                                                FolderCursor& cursor, PreviewSink& sink,
                                                CommentCounts& counts);

}  // namespace mcuclean::tree
