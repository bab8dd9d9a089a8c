#include "walk/package_dirs.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace lw {
namespace {

using Dirs = std::vector<std::string>;

Dirs sorted(Dirs dirs) {
  std::sort(dirs.begin(), dirs.end());
  return dirs;
}

TEST(PackageDirs, FromPyproject) {
  struct Case {
    const char* toml;
    Dirs dirs;
  } cases[] = {
      {"[tool.setuptools.packages.find]\nwhere = [\"lib\", \"./test/lib/\", \".\"]\n", {"", "lib/", "test/lib/"}},
      {"[tool.setuptools.packages.find]\nwhere = \"lib\"\n", {"lib/"}},  // a string is a list of one
      {"[tool.setuptools.package-dir]\n\"\" = \"src\"\n", {"src/"}},
      // A named package's path without the package's own components.
      {"[tool.setuptools.package-dir]\nansible = \"lib/ansible\"\n\"a.b\" = \"x/a/b/\"\nc = \"c\"\n",
       {"", "lib/", "x/"}},
      // ... and nothing when the path does not end in them.
      {"[tool.setuptools.package-dir]\nansible = \"lib/other\"\n\"a.b\" = \"a/x/b\"\n\"c.d\" = \"d\"\n", {}},
      {"[tool.hatch.build.targets.wheel]\npackages = [\"src/foo\", \"bar\", \"deep/er/baz/\", \".\"]\n",
       {"", "deep/er/", "src/"}},
      {"[tool.poetry]\npackages = [{include = \"a\", from = \"lib\"}, {include = \"b\"}, {from = 3}, \"c\"]\n",
       {"lib/"}},
      {"[tool.pdm.build]\npackage-dir = \"src\"\n", {"src/"}},
      {"[tool.pytest.ini_options]\npythonpath = [\"src\", \"tools/helpers\"]\n", {"src/", "tools/helpers/"}},
      {"[tool.pytest.ini_options]\npythonpath = \"src\"\n", {"src/"}},
      // Absolute names, "..", and values of the wrong type are passed over.
      {"[tool.setuptools.packages.find]\nwhere = [\"/usr/lib\", \"../up\", 3, \"ok\"]\n"
       "[tool.setuptools]\npackage-dir = \"src\"\n"
       "[tool.pdm.build]\npackage-dir = [\"src\"]\n"
       "[tool.poetry]\npackages = {from = \"lib\"}\n"
       "[tool.hatch.build.targets.wheel]\npackages = 7\n",
       {"ok/"}},
      // `packages` as an explicit list has no `find` table.
      {"[tool.setuptools]\npackages = [\"pkg\"]\n", {}},
      {"tool = 3\n", {}},
      {"[tool.setuptools.packages.find\n", {}},  // not TOML
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(pyproject_package_dirs(c.toml)), c.dirs) << c.toml;
}

TEST(PackageDirs, FromSetupCfg) {
  struct Case {
    const char* ini;
    Dirs dirs;
  } cases[] = {
      {"[options]\npackage_dir =\n    = lib\n    tools = scripts/tools\n[options.packages.find]\nwhere = lib\n",
       {"lib/", "lib/"}},
      {"[options]\npackage_dir = =src\n", {"src/"}},
      {"[options]\npackage_dir = pkg=lib/pkg, =./src/\n", {"src/"}},  // one line: comma-separated
      {"[options]\npackage_dir =\n    pkg = lib/pkg\n", {}},          // no root package entry
      {"[options.packages.find]\nwhere =\n  lib\n  test/lib\n", {"lib/", "test/lib/"}},
      {"[options.packages.find]\nwhere = /abs\n[options]\npackage_dir = =../x\n", {}},
      {"[metadata]\nwhere = lib\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(setup_cfg_package_dirs(c.ini)), c.dirs) << c.ini;
}

}  // namespace
}  // namespace lw
