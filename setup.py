"""Builds the lopwick wheel.

The wheel holds no Python code: its only payload is the `lopwick` executable, compiled here
with CMake in Release and shipped as a script, so that installing the wheel puts it into the
environment's bin/. The executable does not depend on Python, so the wheel is tagged
py3-none-<platform>. Metadata lives in pyproject.toml; the version comes from VERSION, the
same file CMake reads for `lopwick --version`.
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.install_scripts import install_scripts

try:  # setuptools carries bdist_wheel itself from version 70 on
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:
    from wheel.bdist_wheel import bdist_wheel

from distutils.command.build_scripts import build_scripts  # setuptools' copy, via its shim

ROOT = Path(__file__).resolve().parent
TREE_SITTER = ROOT / "third_party" / "node_modules"
TREE_SITTER_SOURCES = (
    TREE_SITTER / "tree-sitter" / "vendor" / "tree-sitter" / "lib" / "src" / "lib.c",
    TREE_SITTER / "tree-sitter-python" / "src" / "parser.c",
)


class LopwickDistribution(Distribution):
    # The executable is produced by the build rather than listed as a source file, so the
    # script stages must run although `scripts` is empty.
    def has_scripts(self):
        return True


def run(cmd, cwd=None):
    print("+ " + " ".join(str(c) for c in cmd), flush=True)
    subprocess.run([str(c) for c in cmd], cwd=cwd, check=True)


def require(tool, why):
    path = shutil.which(tool)
    if path is None:
        sys.exit(f"lopwick build: `{tool}` not found on PATH; it is needed {why}")
    return path


def ensure_tree_sitter_sources():
    """Fetches the pinned tree-sitter sources when this checkout has not got them yet."""
    if all(p.is_file() for p in TREE_SITTER_SOURCES):
        return
    npm = require("npm", "to fetch the pinned tree-sitter sources (or run scripts/setup first)")
    # Exactly what the lockfile pins, no install scripts; the local cache serves it offline.
    # The development dependencies (a schema the tests use) are not needed to build.
    run([npm, "ci", "--ignore-scripts", "--omit=dev", "--no-audit", "--no-fund", "--prefer-offline",
         "--loglevel=error"], cwd=ROOT / "third_party")


class BuildLopwick(build_scripts):
    """Compiles the executable into the scripts build folder."""

    def run(self):
        cmake = require("cmake", "to compile lopwick")
        ensure_tree_sitter_sources()
        cmake_dir = Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        run([cmake, "-S", ROOT, "-B", cmake_dir, "-DCMAKE_BUILD_TYPE=Release",
             "-DLOPWICK_TESTS=OFF", "-DLOPWICK_STANDALONE=ON"])
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        run([cmake, "--build", cmake_dir, "--target", "lopwick", "--parallel", jobs])
        self.mkpath(self.build_dir)
        target = Path(self.build_dir) / "lopwick"
        self.copy_file(str(cmake_dir / "lopwick"), str(target))
        os.chmod(target, 0o755)

    def get_source_files(self):
        return []

    def get_outputs(self):
        return [str(Path(self.build_dir) / "lopwick")]


class InstallLopwick(install_scripts):
    """Installs the built executable; there are no entry-point scripts to write."""

    def run(self):
        if not self.skip_build:
            self.run_command("build_scripts")
        self.outfiles = self.copy_tree(self.build_dir, self.install_dir)
        for path in self.outfiles:
            os.chmod(path, 0o755)


class PlatformWheel(bdist_wheel):
    """A wheel for this platform that any Python 3 can install."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(
    distclass=LopwickDistribution,
    cmdclass={
        "build_scripts": BuildLopwick,
        "install_scripts": InstallLopwick,
        "bdist_wheel": PlatformWheel,
    },
    # Keep setuptools' staging out of build/, which scripts/build uses for CMake.
    options={"build": {"build_base": "build-wheel"}},
)
