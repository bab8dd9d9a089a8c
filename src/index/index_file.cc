#include "index/index_file.h"

#include <tree_sitter/api.h>

#include "base/file_text.h"
#include "index/definition_walk.h"
#include "index/grammar.h"
#include "index/module_names.h"
#include "index/syntax.h"
#include "walk/walk.h"

namespace lw {
namespace {

// tree-sitter addresses text with 32-bit offsets.
constexpr uint64_t kMaxParseBytes = UINT32_MAX;

IndexFailure failure_with_words(Error error, std::string_view text) {
  IndexFailure f{std::move(error), WordSet{}};
  scan_words(text, *f.words);
  return f;
}

}  // namespace

// Opening does not block on a FIFO; anything but a regular file is refused.
Status read_source_file(const std::string& full_path, std::string& text) {
  return read_file_into(full_path, text, kMaxParseBytes, "file is larger than 4 GiB");
}

namespace {

// A worker keeps a buffer of this size between files; one for a rare huge file is let go.
constexpr size_t kKeptBufferBytes = 1u << 20;

}  // namespace

// A worker's arena grows in blocks this large once it has grown: one huge page each.
constexpr size_t kWorkerBlock = 2u << 20;

PythonParser::PythonParser() : tree_heap_(std::make_unique<TreeHeap>()), arena_(std::make_shared<Arena>(kWorkerBlock)) {
  const TSLanguage* language = python_language();
  TSParser* probe = ts_parser_new();
  const bool set = ts_parser_set_language(probe, language);
  ts_parser_delete(probe);
  if (!set) {
    setup_error_ = Error("failed to set Python language",
                         "incompatible language version " + std::to_string(ts_language_abi_version(language)) +
                             ", expected " + std::to_string(TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION) + " to " +
                             std::to_string(TREE_SITTER_LANGUAGE_VERSION));
  }
}

PythonParser::~PythonParser() {
  // The worker is done: no more texts come, and the records keep the arena.
  if (arena_) arena_->forget_lookups();
}

PythonParser::PythonParser(PythonParser&& other) noexcept
    : tree_heap_(std::move(other.tree_heap_)),
      setup_error_(std::move(other.setup_error_)),
      text_buffer_(std::move(other.text_buffer_)),
      arena_(std::move(other.arena_)) {}

namespace {

// One file's parse: a parser made for it on the worker's tree heap, and the tree it returns,
// which lives as long as this does. The parser is deleted at the end, but not the tree: it goes
// with the heap's blocks at once instead of node by node.
class FileParse {
 public:
  FileParse(TreeHeap& heap, std::string_view text) : use_(heap), parser_(ts_parser_new()) {
    if (ts_parser_set_language(parser_, python_language())) {
      tree_ = ts_parser_parse_string(parser_, nullptr, text.data(), static_cast<uint32_t>(text.size()));
    }
  }
  ~FileParse() { ts_parser_delete(parser_); }
  FileParse(const FileParse&) = delete;
  FileParse& operator=(const FileParse&) = delete;
  const TSTree* tree() const { return tree_; }

 private:
  TreeHeap::Use use_;
  TSParser* parser_;
  TSTree* tree_ = nullptr;
};

}  // namespace

FileOutcome index_text(PythonParser& parser, const IndexContext& ctx, const std::string& path, std::string_view text) {
  if (!is_valid_utf8(text)) return IndexFailure{Error("cannot read " + path, "stream did not contain valid UTF-8"), {}};
  if (text.size() > kMaxParseBytes) return IndexFailure{Error("cannot read " + path, "file is larger than 4 GiB"), {}};
  // A byte-order mark is valid at the start of a Python file but is not Python syntax.
  if (starts_with(text, "\xEF\xBB\xBF")) text.remove_prefix(3);

  if (is_generated(text)) {
    Generated g;
    scan_words(text, g.words);
    return g;
  }

  static const std::vector<std::string> kNoRoots;
  static const GlobSet kNoGlobs;
  FileIndex fi;
  fi.arena = parser.arena();
  fi.path = path;
  ModuleNames names = module_names(path, ctx.source_roots ? *ctx.source_roots : kNoRoots);
  fi.module_names = std::move(names.names);
  FileRole role = file_role(path, ctx.test_paths ? *ctx.test_paths : kNoGlobs);
  fi.is_test = role.test;
  fi.is_example = role.example;
  fi.is_init = is_init_path(path);

  if (parser.setup_error()) return failure_with_words(*parser.setup_error(), text);
  FileParse parse(parser.tree_heap(), text);
  if (!parse.tree()) return failure_with_words(Error("tree-sitter returned no tree"), text);
  TSNode root = ts_tree_root_node(parse.tree());
  if (ts_node_has_error(root)) return failure_with_words(Error(path + ": syntax error"), text);
  {
    CursorPool cursors;
    Syntax syntax{text, Grammar::get(), cursors, *fi.arena};
    walk_definitions(syntax, root, WalkInput{std::move(names.package), fi.is_test}, fi);
    // Every file's records stay until the merge: no spare capacity.
    fi.scopes.shrink_to_fit();
    fi.classes.shrink_to_fit();
    fi.functions.shrink_to_fit();
    fi.calls.shrink_to_fit();
    fi.value_uses.shrink_to_fit();
    fi.top_level.shrink_to_fit();
  }
  return fi;
}

FileOutcome index_python_file(PythonParser& parser, const IndexContext& ctx, const std::string& full_path,
                              const std::string& path) {
  std::string& text = parser.text_buffer();
  Status read = read_source_file(full_path, text);
  FileOutcome outcome =
      read ? index_text(parser, ctx, path, text)
           : FileOutcome(IndexFailure{Error("cannot read " + path, read.error().message), std::nullopt});
  parser.release_large_buffer();
  return outcome;
}

void PythonParser::release_large_buffer() {
  if (text_buffer_.capacity() > kKeptBufferBytes) std::string().swap(text_buffer_);
}

}  // namespace lw
