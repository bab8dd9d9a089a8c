#!/usr/bin/env bash
# End-to-end packaging tests, on a clean clone of this repository's HEAD and offline (no
# Python package index):
#   wheel       builds the platform wheel with Debian's setuptools and wheel, installs it
#               into a fresh virtual environment and runs the installed `lopwick`.
#   sdist       the source distribution carries what CMake needs to configure the build.
#   pre-commit  Debian's pre-commit installs the hook of .pre-commit-hooks.yaml from a local
#               clone (building the wheel in its own environment) and runs it as a git hook.
# Usage: tests/packaging/packaging_test.sh [wheel|sdist|pre-commit]...   (default: all)
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
python=/usr/bin/python3  # Debian's, which carries the setuptools and wheel the build uses
version=$(head -n 1 "$here/VERSION")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
log="$tmp/log"

# Nothing from a user's git configuration, and a fixed identity for the fixture commits.
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
export GIT_AUTHOR_NAME=lopwick GIT_AUTHOR_EMAIL=lopwick@example.invalid
export GIT_COMMITTER_NAME=lopwick GIT_COMMITTER_EMAIL=lopwick@example.invalid
# Offline: pip must not look for build requirements or dependencies on an index.
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1

failures=()
fail() {
  echo "FAIL: $current: $*"
  failures+=("$current")
  return 1
}

# A failed command: the message and the end of what the command printed.
fail_log() {
  fail "$@"
  echo "--- last output ---"; tail -n 40 "$log"; echo "---"
  return 1
}

# Compares an actual text with the expected one, showing both on a mismatch.
same() {  # what expected actual
  [ "$2" == "$3" ] && return 0
  fail "$1 differs"$'\n'"expected:"$'\n'"$2"$'\n'"actual:"$'\n'"$3"
}

clone_source() {
  [ -d "$tmp/src" ] && return 0
  git clone --quiet "$here" "$tmp/src" >"$log" 2>&1 || fail_log "git clone of $here"
}

# The fixture repository: one module holding one function nobody uses; only dead-code runs.
make_fixture() {  # dir
  mkdir -p "$1/pkg"
  printf 'def unused_helper():\n    pass\n' >"$1/pkg/a.py"
  printf '[tool.lopwick]\ndisable = ["one-impl", "const-param", "pass-through"]\n' >"$1/pyproject.toml"
  git -C "$1" init --quiet && git -C "$1" add -A && git -C "$1" commit --quiet -m fixture
}

finding=$'dead-code pkg/a.py:1 unused_helper\n  calls: 0 prod, 0 test\n  suggest: delete unused_helper'

test_wheel() {
  clone_source || return 1
  (cd "$tmp/src" && "$python" -m pip wheel --no-build-isolation --no-deps -w "$tmp/dist" .) \
    >"$log" 2>&1 || { fail_log "pip wheel"; return 1; }

  # The platform tag states the newest glibc the executable needs, read here with readelf
  # from the executable inside the wheel: manylinux_2_NN_<arch>.
  local platform wheels glibc
  wheels=$(cd "$tmp/dist" && ls)
  "$python" -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
    "$tmp/dist/$wheels" "lopwick-$version.data/scripts/lopwick" >"$tmp/wheel-lopwick" 2>"$log" ||
    { fail_log "no executable lopwick-$version.data/scripts/lopwick in $wheels"; return 1; }
  glibc=$(readelf --version-info "$tmp/wheel-lopwick" | grep -o 'Name: GLIBC_2\.[0-9]*' | sed 's/.*GLIBC_2\.//' |
          sort -n | tail -n 1)
  [ -n "$glibc" ] || { fail "the executable references no GLIBC_2.* version"; return 1; }
  platform="manylinux_2_${glibc}_$(uname -m)"
  same "wheel file" "lopwick-$version-py3-none-$platform.whl" "$wheels" || return 1
  same "wheel tag" "Tag: py3-none-$platform" \
    "$("$python" -c 'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]).decode())' \
       "$tmp/dist/$wheels" "lopwick-$version.dist-info/WHEEL" | grep '^Tag: ')" || return 1

  "$python" -m venv "$tmp/venv" >"$log" 2>&1 || { fail_log "python3 -m venv"; return 1; }
  "$tmp/venv/bin/python" -m pip install --no-deps "$tmp/dist/$wheels" >"$log" 2>&1 ||
    { fail_log "pip install of the wheel"; return 1; }
  [ -x "$tmp/venv/bin/lopwick" ] || { fail "no executable venv/bin/lopwick after install"; return 1; }

  # One file: no shared library beyond the C library, so it runs where the wheel lands.
  local libs
  libs=$(ldd "$tmp/venv/bin/lopwick" | awk '{print $1}' | grep -v -E '^linux-vdso\.|/ld-linux|^libc\.|^libm\.' || true)
  same "shared libraries beyond glibc" "" "$libs" || return 1

  # The installed executable, found on the environment's PATH as a user would.
  local out err status
  out=$(PATH="$tmp/venv/bin:$PATH" lopwick --version 2>"$tmp/err"); status=$?
  same "lopwick --version status" 0 "$status" || return 1
  same "lopwick --version" "lopwick $version" "$out" || return 1

  make_fixture "$tmp/fixture" >"$log" 2>&1 || { fail_log "fixture repository"; return 1; }
  out=$(cd "$tmp/fixture" && PATH="$tmp/venv/bin:$PATH" lopwick --all 2>"$tmp/err"); status=$?
  err=$(cat "$tmp/err")
  same "lopwick --all output" "$finding" "$out" || return 1
  same "lopwick --all stderr" "" "$err" || return 1
  same "lopwick --all status" 1 "$status" || return 1
}

# A source distribution holds everything CMake needs to configure the executable's build.
test_sdist() {
  clone_source || return 1
  (cd "$tmp/src" && "$python" setup.py --quiet sdist --dist-dir "$tmp/sdist") >"$log" 2>&1 ||
    { fail_log "setup.py sdist"; return 1; }
  same "sdist file" "lopwick-$version.tar.gz" "$(cd "$tmp/sdist" && ls)" || return 1
  tar -xzf "$tmp/sdist/lopwick-$version.tar.gz" -C "$tmp/sdist" || { fail "unpacking the sdist"; return 1; }
  cmake -S "$tmp/sdist/lopwick-$version" -B "$tmp/sdist/build" -DCMAKE_BUILD_TYPE=Release \
    -DLOPWICK_TESTS=OFF -DLOPWICK_STANDALONE=ON \
    -DLOPWICK_TREE_SITTER_DIR="$here/third_party/node_modules" >"$log" 2>&1 ||
    { fail_log "cmake cannot configure the unpacked sdist"; return 1; }
}

test_pre_commit() {
  clone_source || return 1
  command -v pre-commit >/dev/null || { fail "pre-commit is not installed (scripts/setup installs it)"; return 1; }
  local repo="$tmp/hooked" rev
  rev=$(git -C "$tmp/src" rev-parse HEAD)
  # A fresh hook cache: pre-commit clones the source and pip-installs it, building the
  # wheel with the environment's own setuptools and wheel since there is no index.
  local -x PRE_COMMIT_HOME="$tmp/pre-commit-cache" PIP_NO_BUILD_ISOLATION=0

  mkdir -p "$repo/pkg"
  printf 'def used():\n    pass\n\n\nused()\n' >"$repo/pkg/a.py"
  printf 'repos:\n  - repo: %s\n    rev: %s\n    hooks:\n      - id: lopwick\n' "$tmp/src" "$rev" \
    >"$repo/.pre-commit-config.yaml"
  { git -C "$repo" init --quiet && git -C "$repo" add -A && git -C "$repo" commit --quiet -m base &&
    (cd "$repo" && pre-commit install); } >"$log" 2>&1 || { fail_log "fixture repository and pre-commit install"; return 1; }

  # Nothing staged: the hook still runs on the whole repository and passes.
  local out status
  out=$(cd "$repo" && pre-commit run 2>&1); status=$?
  echo "$out" >"$log"
  [ "$status" -eq 0 ] || { fail_log "pre-commit run with nothing staged exited $status"; return 1; }
  [[ "$out" == *"lopwick."*"Passed"* ]] || { fail_log "hook did not pass"; return 1; }

  # A commit that adds an unused function is refused with the finding.
  printf 'def unused_helper():\n    pass\n' >"$repo/pkg/b.py"
  git -C "$repo" add pkg/b.py
  out=$(cd "$repo" && git commit -m "add b" 2>&1); status=$?
  echo "$out" >"$log"
  [ "$status" -ne 0 ] || { fail_log "the commit went through"; return 1; }
  [[ "$out" == *"lopwick."*"Failed"* ]] || { fail_log "hook did not report a failure"; return 1; }
  [[ "$out" == *"- exit code: 1"* ]] || { fail_log "hook exit code is not 1"; return 1; }
  [[ "$out" == *"${finding//a.py/b.py}"* ]] || { fail_log "hook output lacks the finding"; return 1; }
  same "commits after the refused one" 1 "$(git -C "$repo" rev-list --count HEAD)" || return 1

  # A commit that adds a submodule: the Python change beside it is still judged, and once
  # that is gone the commit goes through.
  local sub="$tmp/sub"
  mkdir -p "$sub" && printf 'def sub_helper():\n    pass\n' >"$sub/lib.py"
  { git -C "$sub" init --quiet && git -C "$sub" add -A && git -C "$sub" commit --quiet -m sub &&
    git -C "$repo" -c protocol.file.allow=always submodule add --quiet "$sub" ext; } >"$log" 2>&1 ||
    { fail_log "submodule add"; return 1; }
  out=$(cd "$repo" && git commit -m "add ext and b" 2>&1); status=$?
  echo "$out" >"$log"
  [ "$status" -ne 0 ] || { fail_log "the commit with the submodule and b went through"; return 1; }
  [[ "$out" == *"${finding//a.py/b.py}"* ]] || { fail_log "hook output lacks the finding beside the submodule"; return 1; }
  { git -C "$repo" rm --cached --quiet pkg/b.py && rm "$repo/pkg/b.py"; } >"$log" 2>&1 || { fail_log "unstaging b"; return 1; }
  out=$(cd "$repo" && git commit -m "add ext" 2>&1); status=$?
  echo "$out" >"$log"
  [ "$status" -eq 0 ] || { fail_log "the commit adding the submodule exited $status"; return 1; }
  [[ "$out" == *"lopwick."*"Passed"* ]] || { fail_log "hook did not pass"; return 1; }
  same "commits after the submodule" 2 "$(git -C "$repo" rev-list --count HEAD)" || return 1
}

cases=("$@"); [ ${#cases[@]} -gt 0 ] || cases=(wheel sdist pre-commit)
passed=0
for current in "${cases[@]}"; do
  case "$current" in
    wheel) test_wheel ;;
    sdist) test_sdist ;;
    pre-commit) test_pre_commit ;;
    *) echo "unknown case $current" >&2; exit 2 ;;
  esac && { echo "ok: packaging $current"; passed=$((passed + 1)); }
done
echo "packaging: $passed passed, ${#failures[@]} failed"
[ ${#failures[@]} -eq 0 ]
