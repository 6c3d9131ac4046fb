#!/usr/bin/env bash
# End-to-end timing of zordef beside `git config --file F --get key` on
# equivalent 10 000-entry files (hyperfine).
# Usage: bench/zordef_vs_git.sh [build-dir] [baseline-dir]
# A baseline directory holding another zordef (an earlier build) is timed in
# the same run, so that both compare against the same git figures.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
zordef=$build/zordef
[ -x "$zordef" ] || { echo "no zordef at $zordef (build first)"; exit 1; }
baseline=()
if [ -n "${2:-}" ]; then
  base=$(cd "$2" && pwd)/zordef
  [ -x "$base" ] || { echo "no zordef at $base"; exit 1; }
  baseline=("$base -df defaults.cfg res09999" "$base -df defaults.cfg *")
fi
command -v hyperfine >/dev/null || { echo "hyperfine is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same 10 000 settings in both formats: resource lines for zordef, one
# [zor] section for git.
python3 - "$work" <<'PY'
import sys
d = sys.argv[1]
with open(f"{d}/defaults.cfg", "w") as f, open(f"{d}/git.cfg", "w") as g:
    f.write("# 10 000 settings\n")
    g.write("[zor]\n")
    for i in range(10000):
        f.write(f"*res{i:05d}: value{i:05d}\n")
        g.write(f"\tres{i:05d} = value{i:05d}\n")
PY
cd "$work"
hyperfine --warmup 5 --runs 60 -N \
  --export-markdown "$work/result.md" \
  "$zordef -df defaults.cfg res09999" \
  "git config --file git.cfg --get zor.res09999" \
  "$zordef -df defaults.cfg *" \
  "${baseline[@]}"
cat "$work/result.md"
