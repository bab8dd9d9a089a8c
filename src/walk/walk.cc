#include "walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>

#include "base/file_text.h"
#include "base/pool.h"
#include "base/text.h"
#include "walk/entry_points.h"
#include "walk/ignore.h"
#include "walk/package_dirs.h"

namespace lw {
namespace {

// Text files larger than this are not scanned for words.
constexpr uint64_t kMaxTextSize = uint64_t{2} * 1024 * 1024;

// A text file waiting for the word scan; a pyproject.toml was read already and keeps its text.
struct TextFile {
  std::string full_path;
  std::optional<std::string> text;
};

struct Listed {
  std::string name;
  unsigned char type;  // DT_* of the entry itself (links not followed)
};

// A directory on the way down, to recognise one that contains itself (bind mounts).
struct DirNode {
  dev_t dev;
  ino_t ino;
  size_t parent;
  std::string full_path;
};

struct Pending {
  std::string rel;  // "" or ending in "/"
  size_t parent;    // index into the nodes, or npos for the root
};

constexpr size_t kNoParent = static_cast<size_t>(-1);

Error walk_error(const std::string& path, const std::string& why) {
  return Error("error walking directory", path + ": " + why);
}

bool stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(std::memory_order_relaxed); }

// Closes the directory stream on every path out.
struct DirStream {
  DIR* dir = nullptr;
  ~DirStream() {
    if (dir) closedir(dir);
  }
};

// Directories of installed packages, never the project's own code.
bool is_installed_code_name(std::string_view name) {
  return name == "site-packages" || name == "__pypackages__" || name == "node_modules";
}

class Walker {
 public:
  Walker(std::string root, const GlobSet& exclude, IgnoreRules& rules, WalkOutput& out, const std::atomic<bool>* stop)
      : root_(std::move(root)), exclude_(exclude), rules_(rules), out_(out), stop_(stop) {}

  Status run() {
    std::vector<Pending> stack{{"", kNoParent}};
    while (!stack.empty() && !stopped(stop_)) {
      Pending dir = std::move(stack.back());
      stack.pop_back();
      size_t before = stack.size();
      if (auto st = visit(dir, stack); !st) return st;
      // Subdirectories were pushed in name order; reverse them so they are visited in it.
      std::reverse(stack.begin() + static_cast<ptrdiff_t>(before), stack.end());
    }
    return Ok{};
  }

  std::vector<TextFile> take_texts() { return std::move(texts_); }

  // The package dirs of every setup.cfg, by the directory holding it ("" or ending in "/").
  std::vector<std::pair<std::string, std::vector<std::string>>> take_setup_cfg_dirs() {
    return std::move(setup_cfg_dirs_);
  }

 private:
  // Reads one directory: its ignore files first, then every visible entry.
  Status visit(const Pending& dir, std::vector<Pending>& stack) {
    bool is_root = dir.rel.empty();
    std::string full = is_root ? root_ : join_path(root_, std::string_view(dir.rel).substr(0, dir.rel.size() - 1));
    // Below the root a directory is opened without following a link: one that was replaced
    // by a link after it was listed is passed over like one that vanished.
    int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      int e = errno;
      if (!is_root && (e == ENOENT || e == ENOTDIR || e == ELOOP)) return Ok{};
      return walk_error(full, os_error_text(e));
    }
    DirStream stream;
    stream.dir = fdopendir(fd);
    if (!stream.dir) {
      int e = errno;
      close(fd);
      return walk_error(full, os_error_text(e));
    }
    struct stat st;
    if (fstat(fd, &st) != 0) return walk_error(full, os_error_text(errno));
    for (size_t up = dir.parent; up != kNoParent; up = nodes_[up].parent) {
      if (nodes_[up].dev == st.st_dev && nodes_[up].ino == st.st_ino) {
        return walk_error(full, "directory loop: the same directory as " + nodes_[up].full_path);
      }
    }
    size_t node = nodes_.size();
    nodes_.push_back({st.st_dev, st.st_ino, dir.parent, full});

    auto listed = list(stream.dir, full);
    if (!listed) return listed.take_error();
    if (!is_root && holds_environment(*listed, fd)) {
      out_.environments.push_back(dir.rel);
      return Ok{};
    }
    read_ignore_files(*listed, full, dir.rel);
    for (const auto& entry : *listed) {
      if (entry.name[0] == '.') continue;  // hidden entries, ".git" among them
      if (auto s = classify(entry, fd, full, dir.rel, node, stack); !s) return s;
    }
    return Ok{};
  }

  static Result<std::vector<Listed>> list(DIR* dir, const std::string& full) {
    std::vector<Listed> entries;
    for (;;) {
      errno = 0;
      dirent* ent = readdir(dir);
      if (!ent) {
        if (errno != 0) return walk_error(full, os_error_text(errno));
        break;
      }
      std::string_view name = ent->d_name;
      if (name == "." || name == "..") continue;
      entries.push_back({std::string(name), ent->d_type});
    }
    std::sort(entries.begin(), entries.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    return entries;
  }

  // A virtual environment (pyvenv.cfg) or a conda environment (conda-meta/) holds installed
  // code, not the project's.
  static bool holds_environment(const std::vector<Listed>& entries, int dir_fd) {
    for (const auto& e : entries) {
      if (e.name != "pyvenv.cfg" && e.name != "conda-meta") continue;
      bool is_dir = entry_type(e, dir_fd) == DT_DIR;
      if (e.name == "pyvenv.cfg" ? !is_dir : is_dir) return true;
    }
    return false;
  }

  // The DT_* type of an entry, asked of the file system when the listing did not say.
  static unsigned char entry_type(const Listed& entry, int dir_fd) {
    if (entry.type != DT_UNKNOWN) return entry.type;
    struct stat st;
    if (fstatat(dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return DT_UNKNOWN;
    return IFTODT(st.st_mode);
  }

  void read_ignore_files(const std::vector<Listed>& entries, const std::string& full, const std::string& rel) {
    std::optional<std::string> gitignore, ignore;
    for (const auto& e : entries) {
      // An ignore file that cannot be read is passed over, like a malformed one.
      if (e.name == ".gitignore" && rules_.in_git()) {
        if (auto t = read_file_bytes(join_path(full, e.name))) gitignore = std::move(t).value();
      } else if (e.name == ".ignore") {
        if (auto t = read_file_bytes(join_path(full, e.name))) ignore = std::move(t).value();
      }
    }
    if (gitignore || ignore) rules_.add_directory(rel, gitignore ? &*gitignore : nullptr, ignore ? &*ignore : nullptr);
  }

  Status classify(const Listed& entry, int dir_fd, const std::string& full_dir, const std::string& dir_rel, size_t node,
                  std::vector<Pending>& stack) {
    std::string rel = dir_rel + entry.name;
    unsigned char type = entry_type(entry, dir_fd);  // file systems that do not report types in listings
    if (type == DT_UNKNOWN) return Ok{};
    if (type == DT_DIR) {
      if (!is_installed_code_name(entry.name) && !rules_.ignored(rel, true)) stack.push_back({rel + "/", node});
      return Ok{};
    }
    // FIFOs, sockets and devices are never files to read, whatever their names.
    if (type != DT_REG && type != DT_LNK) return Ok{};
    if (rules_.ignored(rel, false) || is_excluded(rel, exclude_)) return Ok{};
    std::string full = join_path(full_dir, entry.name);
    if (type == DT_LNK) {
      // Links to regular files are followed; links to directories, broken links and links
      // to anything else are passed over. A link that resolves to itself ends the walk.
      struct stat st;
      if (fstatat(dir_fd, entry.name.c_str(), &st, 0) != 0) {
        if (errno == ELOOP) return walk_error(full, os_error_text(ELOOP));
        return Ok{};
      }
      if (!S_ISREG(st.st_mode)) return Ok{};
      add_file(entry.name, std::move(rel), std::move(full), static_cast<uint64_t>(st.st_size));
      return Ok{};
    }
    add_file(entry.name, std::move(rel), std::move(full), python_file_size(entry, dir_fd));
    return Ok{};
  }

  // The size of a regular Python file, which the indexing schedules by; 0 for any other file,
  // which is never asked.
  static uint64_t python_file_size(const Listed& entry, int dir_fd) {
    if (!is_python_path(entry.name)) return 0;
    struct stat st;
    if (fstatat(dir_fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }

  void add_file(const std::string& name, std::string rel, std::string full, uint64_t size) {
    RepositoryFacts& facts = out_.facts;
    if (is_python_path(name)) {
      facts.python_files.push_back({std::move(rel), size});
    } else if (name == "py.typed") {
      facts.typed_dirs.push_back(rel.substr(0, rel.size() - 8));
    } else if (name == "pyproject.toml") {
      facts.project_dirs.push_back(rel.substr(0, rel.size() - 14));
      auto text = read_text_file(full);
      if (!text) {
        // The word scan would fail the same way: nothing more to do with it.
        out_.warnings.push_back(text.error().wrap("invalid " + rel));
        return;
      }
      auto points = parse_entry_points(*text);
      if (points) {
        facts.entry_points.insert(facts.entry_points.end(), points->begin(), points->end());
      } else {
        out_.warnings.push_back(points.error().wrap("invalid " + rel));
      }
      std::string_view dir = std::string_view(rel).substr(0, rel.size() - 14);
      for (const auto& declared : pyproject_package_dirs(*text))
        facts.package_dirs.push_back(std::string(dir) + declared);
      if (text->size() <= kMaxTextSize) texts_.push_back({std::move(full), std::move(text).value()});
    } else if (name == "setup.cfg") {
      // Only one beside a pyproject.toml counts; the walk knows which after it ends.
      auto text = read_text_file(full, kMaxTextSize);
      if (!text) {
        texts_.push_back({std::move(full), std::nullopt});
        return;
      }
      setup_cfg_dirs_.emplace_back(rel.substr(0, rel.size() - 9), setup_cfg_package_dirs(*text));
      texts_.push_back({std::move(full), std::move(text).value()});
    } else {
      texts_.push_back({std::move(full), std::nullopt});
    }
  }

  std::string root_;
  const GlobSet& exclude_;
  IgnoreRules& rules_;
  WalkOutput& out_;
  const std::atomic<bool>* stop_;
  std::vector<DirNode> nodes_;
  std::vector<TextFile> texts_;
  std::vector<std::pair<std::string, std::vector<std::string>>> setup_cfg_dirs_;
};

void scan_text_file(const TextFile& file, WordSet& words) {
  if (file.text) {
    scan_words(*file.text, words);
    return;
  }
  // Too large, unreadable or not UTF-8: the file has no words, silently.
  if (auto text = read_text_file(file.full_path, kMaxTextSize)) scan_words(*text, words);
}

WordSet scan_all(const std::vector<TextFile>& texts, unsigned workers, const std::atomic<bool>* stop) {
  if (texts.empty() || stopped(stop)) return {};
  workers = static_cast<unsigned>(std::min<size_t>(resolve_workers(workers), texts.size()));
  // One set per worker rather than per file; the union does not depend on which worker
  // scanned which file.
  std::vector<WordSet> sets(workers);
  std::atomic<unsigned> next_set{0};
  parallel_map<char>(
      texts.size(), workers, [&] { return &sets[next_set.fetch_add(1)]; },
      [&](WordSet* words, size_t i) {
        if (!stopped(stop)) scan_text_file(texts[i], *words);
        return char{0};
      });
  WordSet all = std::move(sets[0]);
  for (size_t k = 1; k < sets.size(); ++k) all.merge(sets[k]);
  return all;
}

bool by_path(const PythonFile& a, const PythonFile& b) { return a.path < b.path; }

}  // namespace

Result<WalkOutput> walk_repository(const std::string& root, const GlobSet& exclude, unsigned workers,
                                   const std::atomic<bool>* stop) {
  std::string dir = root;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  auto rules = std::make_shared<IgnoreRules>(IgnoreRules::for_root(dir));
  WalkOutput out;
  out.facts.root = dir;
  Walker walker(dir, exclude, *rules, out, stop);
  if (auto st = walker.run(); !st) return st.take_error();
  out.facts.text_words = scan_all(walker.take_texts(), workers, stop);
  auto& facts = out.facts;
  std::sort(facts.python_files.begin(), facts.python_files.end(), by_path);
  facts.python_files.shrink_to_fit();  // held all run
  std::sort(facts.project_dirs.begin(), facts.project_dirs.end());
  std::sort(facts.typed_dirs.begin(), facts.typed_dirs.end());
  for (auto& [dir, declared] : walker.take_setup_cfg_dirs()) {
    if (!std::binary_search(facts.project_dirs.begin(), facts.project_dirs.end(), dir)) continue;
    for (auto& d : declared) facts.package_dirs.push_back(dir + d);
  }
  std::sort(facts.package_dirs.begin(), facts.package_dirs.end());
  facts.package_dirs.erase(std::unique(facts.package_dirs.begin(), facts.package_dirs.end()), facts.package_dirs.end());
  std::sort(out.environments.begin(), out.environments.end());
  out.ignore = std::move(rules);
  return out;
}

bool would_walk(const WalkOutput& walk, const GlobSet& exclude, std::string_view path) {
  if (path.empty()) return false;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    std::string_view component = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (component.empty() || component[0] == '.') return false;
    if (slash == std::string_view::npos) break;
    if (is_installed_code_name(component)) return false;
    if (std::binary_search(walk.environments.begin(), walk.environments.end(), path.substr(0, slash + 1))) return false;
    // The walk never enters an ignored directory, so nothing below one is listed.
    if (walk.ignore && walk.ignore->ignored(path.substr(0, slash), true)) return false;
    start = slash + 1;
  }
  if (walk.ignore && walk.ignore->ignored(path, false)) return false;
  return !is_excluded(path, exclude);
}

bool is_excluded(std::string_view path, const GlobSet& exclude) { return exclude.matches(path); }

FileRole file_role(std::string_view path, const GlobSet& test_paths) {
  static const GlobSet examples({"examples/**", "example/**", "docs/**", "doc/**", "**/test/resources/**"});
  FileRole role;
  role.test = test_paths.matches(path);
  role.example = examples.matches(path);
  return role;
}

std::vector<std::string> source_roots(const RepositoryFacts& facts) {
  // python_files is sorted by path, so the first path not below a prefix tells.
  const auto& files = facts.python_files;
  auto has_python_below = [&](const std::string& dir) {
    auto it = std::lower_bound(files.begin(), files.end(), dir,
                               [](const PythonFile& f, const std::string& p) { return f.path < p; });
    return it != files.end() && starts_with(it->path, dir);
  };
  std::vector<std::string> projects{""};
  projects.insert(projects.end(), facts.project_dirs.begin(), facts.project_dirs.end());
  std::sort(projects.begin(), projects.end());
  projects.erase(std::unique(projects.begin(), projects.end()), projects.end());
  // Declared package dirs join only where they hold code, and get no "src/" of their own.
  std::vector<std::string> roots = projects;
  for (const auto& dir : facts.package_dirs) {
    if (has_python_below(dir)) roots.push_back(dir);
  }
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  size_t count = roots.size();
  for (const auto& project : projects) {
    std::string src = project + "src/";
    if (has_python_below(src) &&
        !std::binary_search(roots.begin(), roots.begin() + static_cast<ptrdiff_t>(count), src)) {
      roots.push_back(std::move(src));
    }
  }
  return roots;
}

bool is_python_path(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  // A leading dot names a hidden file, it does not start an extension.
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "py";
}

}  // namespace lw
