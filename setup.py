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


def glibc_versions(executable):
    """The GLIBC_x.y versions an ELF64 little-endian executable requires, as (x, y) pairs.

    They are the names of its version-needed entries (the SHT_GNU_verneed section), the list
    the dynamic loader checks against the C library before it runs the program.
    """
    import struct

    data = Path(executable).read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        return []
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", data, 0x3A)
    sections = [struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize) for i in range(shnum)]
    versions = []
    for _, kind, _, _, offset, _, link, count, _, _ in sections:
        if kind != 0x6FFFFFFE:  # SHT_GNU_verneed
            continue
        strings = sections[link][4]
        need = offset
        for _ in range(count):
            _, aux_count, _, aux, next_need = struct.unpack_from("<HHIII", data, need)
            entry = need + aux
            for _ in range(aux_count):
                _, _, _, name, next_aux = struct.unpack_from("<IHHII", data, entry)
                text = data[strings + name:data.index(b"\0", strings + name)].decode("ascii", "replace")
                parts = text[len("GLIBC_"):].split(".")
                if text.startswith("GLIBC_") and len(parts) >= 2 and all(p.isdigit() for p in parts):
                    versions.append((int(parts[0]), int(parts[1])))
                entry += next_aux
            need += next_need
    return versions


class PlatformWheel(bdist_wheel):
    """A wheel for this platform that any Python 3 can install.

    On Linux the platform tag is manylinux_X_Y_<arch>, X.Y being the newest glibc version the
    executable requires: pip then refuses the wheel on a system with an older C library instead
    of installing a program that cannot start there.
    """

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        _, _, platform = super().get_tag()
        executable = Path(self.get_finalized_command("build_scripts").build_dir) / "lopwick"
        if platform.startswith("linux_") and executable.is_file():
            versions = glibc_versions(executable)
            if versions:
                major, minor = max(versions)
                platform = f"manylinux_{major}_{minor}_{platform[len('linux_'):]}"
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
