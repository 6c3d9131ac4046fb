#!/usr/bin/env bash
# End-to-end timing of one zordef query beside `git config --file F --get`
# on equivalent 10 000-line files, in paired rounds (bench/paired.c: each
# round runs both commands, in alternating order, and the median of the
# per-round ratios is reported).
#   load 1: program-qualified lines (prog17.res123: value123) for other
#           programs, "*background: black" at the end; query: background.
#   load 2: every line a free resource for every program (*resNNNNN), so
#           the start-up stores 10 000 resources; query: res09999.
# Usage: bench/zordef_vs_git.sh [build-dir] [rounds]
# Targets: load 1 at most 0.6 x git, load 2 at most 1.0 x git. hyperfine,
# when installed, times the same commands one after another as well.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-1000}
zordef=$build/zordef
[ -x "$zordef" ] || { echo "no zordef at $zordef (build first)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/paired" "$here/paired.c"

python3 - "$work" <<'PY'
import sys
d = sys.argv[1]
with open(f"{d}/qualified.cfg", "w") as f, open(f"{d}/qualified.git", "w") as g:
    g.write("[zor]\n")
    for i in range(10000):
        p, r = i % 100, i
        f.write(f"prog{p}.res{r}: value{r}\n")
        g.write(f"\tres{r}x{p} = value{r}\n")
    f.write("*background: black\n")
    g.write("\tbackground = black\n")
with open(f"{d}/free.cfg", "w") as f, open(f"{d}/free.git", "w") as g:
    g.write("[zor]\n")
    for i in range(10000):
        f.write(f"*res{i:05d}: value{i:05d}\n")
        g.write(f"\tres{i:05d} = value{i:05d}\n")
PY
cd "$work"
git=$(command -v git)
# Both answer the same value.
[ "$("$zordef" -df qualified.cfg background)" = "$("$git" config --file qualified.git --get zor.background)" ]
[ "$("$zordef" -df free.cfg res09999)" = "$("$git" config --file free.git --get zor.res09999)" ]
echo "load 1: program-qualified lines (first: zordef, second: git)"
./paired "$rounds" -- "$zordef" -df qualified.cfg background -- "$git" config --file qualified.git --get zor.background
echo "load 2: free resources (first: zordef, second: git)"
./paired "$rounds" -- "$zordef" -df free.cfg res09999 -- "$git" config --file free.git --get zor.res09999
# The same four commands under hyperfine, when it is installed (runs of one
# command follow each other there; the paired ratios above are the figures
# to compare).
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs "$((rounds / 4 > 10 ? rounds / 4 : 10))" --export-markdown "$work/hyperfine.md" \
    "$zordef -df qualified.cfg background" "$git config --file qualified.git --get zor.background" \
    "$zordef -df free.cfg res09999" "$git config --file free.git --get zor.res09999" >/dev/null
  cat "$work/hyperfine.md"
fi
