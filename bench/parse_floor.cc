// The parse floor: list a repository's Python files the way lopwick does, then read and
// parse every one of them with tree-sitter on the same worker pool, and do nothing else.
// Whatever lopwick --all costs beyond this is the price of the analysis itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <tree_sitter/api.h>

#include "base/pool.h"
#include "config/config.h"
#include "walk/walk.h"

extern "C" const TSLanguage* tree_sitter_python(void);

namespace {

bool read_file(const std::string& path, std::string& out) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out.resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out.size()) {
    ssize_t n = read(fd, out.data() + got, out.size() - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  out.resize(got);
  close(fd);
  return true;
}

struct Worker {
  TSParser* parser;
  Worker() : parser(ts_parser_new()) { ts_parser_set_language(parser, tree_sitter_python()); }
  Worker(Worker&& o) noexcept : parser(o.parser) { o.parser = nullptr; }
  ~Worker() {
    if (parser) ts_parser_delete(parser);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string root = argc > 1 ? argv[1] : ".";
  char buf[4096];
  if (root[0] != '/' && getcwd(buf, sizeof buf)) root = std::string(buf) + "/" + root;
  auto config = lw::load_config(root);
  lw::GlobSet exclude(config ? config->exclude : std::vector<std::string>{});
  auto walk = lw::walk_repository(root, exclude);
  if (!walk) {
    std::fprintf(stderr, "parse_floor: %s\n", walk.error().chain().c_str());
    return 2;
  }
  const auto& files = walk->facts.python_files;
  auto nodes = lw::parallel_map<size_t>(
      files.size(), 0, [] { return Worker(); },
      [&](Worker& w, size_t i) -> size_t {
        std::string text;
        if (!read_file(lw::full_path(walk->facts, files[i]), text)) return 0;
        TSTree* tree = ts_parser_parse_string(w.parser, nullptr, text.data(), static_cast<uint32_t>(text.size()));
        if (!tree) return 0;
        size_t n = ts_node_descendant_count(ts_tree_root_node(tree));
        ts_tree_delete(tree);
        return n;
      });
  size_t total = 0;
  for (size_t n : nodes) total += n;
  std::printf("%zu files, %zu nodes\n", files.size(), total);
  return 0;
}
