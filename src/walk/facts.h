// What the repository walk learns about the tree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/text.h"

namespace lw {

struct PythonFile {
  std::string path;   // repository-relative, "/"-separated
  uint64_t size = 0;  // in bytes, as the walk found it; 0 when it could not tell
};

struct RepositoryFacts {
  // The walked directory as the walk was given it, without a trailing "/": the files are read
  // below it. Their full paths are joined when read rather than kept, one per file, all run.
  std::string root;
  std::vector<PythonFile> python_files;   // sorted by path, bytewise
  std::vector<std::string> project_dirs;  // dirs holding pyproject.toml, "" or ending in "/"
  std::vector<std::string> entry_points;  // verbatim, in walk order
  std::vector<std::string> typed_dirs;    // dirs holding py.typed, "" or ending in "/"
  // Dirs that the packaging metadata beside a pyproject.toml (that file and a setup.cfg next
  // to it) declares as holding packages; "" or ending in "/", sorted, unique.
  std::vector<std::string> package_dirs;
  WordSet text_words;
};

// Where the file is read from: the walked root joined with its path.
inline std::string full_path(const RepositoryFacts& facts, const PythonFile& file) {
  return join_path(facts.root, file.path);
}

struct FileRole {
  bool test = false;
  bool example = false;
};

}  // namespace lw
