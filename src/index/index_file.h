// The per-file task: read, test for a generated header, parse, index.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/glob.h"
#include "base/result.h"
#include "base/text.h"
#include "index/records.h"

#include "index/tree_heap.h"

namespace lw {

// What indexing one file needs besides its text; shared read-only by all workers.
struct IndexContext {
  const std::vector<std::string>* source_roots = nullptr;
  const GlobSet* test_paths = nullptr;
};

// What one worker needs to parse and index file after file.
class PythonParser {
 public:
  PythonParser();
  ~PythonParser();
  PythonParser(const PythonParser&) = delete;
  PythonParser& operator=(const PythonParser&) = delete;
  PythonParser(PythonParser&&) noexcept;
  // The error of setting the language, when it failed.
  const std::optional<Error>& setup_error() const { return setup_error_; }
  // Where each file's parser and parse tree are made, and dropped with the file.
  TreeHeap& tree_heap() { return *tree_heap_; }
  // Where this worker reads its files: one buffer reused from file to file, so that reading
  // does not allocate and free a file-sized block each time.
  std::string& text_buffer() { return text_buffer_; }
  // Lets go of the buffer after a rare huge file; one of usual size is kept.
  void release_large_buffer();
  // What the records of every file this worker indexes point into: one arena for all of them
  // stores each text once per worker and wastes no partly filled block per file.
  const std::shared_ptr<Arena>& arena() const { return arena_; }

 private:
  std::unique_ptr<TreeHeap> tree_heap_;
  std::optional<Error> setup_error_;
  std::string text_buffer_;
  std::shared_ptr<Arena> arena_;
};

// The outcome of indexing one file.
struct Generated {  // no index; the words of the text
  WordSet words;
};
struct IndexFailure {  // an error, with the file's words when its text was read
  Error error;
  std::optional<WordSet> words;
};
using FileOutcome = std::variant<FileIndex, Generated, IndexFailure>;

// The first 5 lines contain "Do not edit" or "DO NOT EDIT".
bool is_generated(std::string_view text);

// Indexes a text as the file at `path` (repository-relative).
FileOutcome index_text(PythonParser& parser, const IndexContext& ctx, const std::string& path, std::string_view text);

// Reads the regular file at full_path into `text`, reusing its storage; anything else (a FIFO,
// a device) and files past 4 GiB are refused without blocking.
Status read_source_file(const std::string& full_path, std::string& text);

// Reads full_path (as UTF-8) and indexes it.
FileOutcome index_python_file(PythonParser& parser, const IndexContext& ctx, const std::string& full_path,
                              const std::string& path);

}  // namespace lw
