#!/usr/bin/env bash
# End-to-end timing of one zordef query beside `git config --file F --get`
# on equivalent 10 000-line files, in paired rounds (bench/paired.c: each
# round runs both commands, in alternating order, and the median of the
# per-round ratios is reported).
#   load 1: program-qualified lines (prog17.res123: value123) for other
#           programs, "*background: black" at the end; query: background.
#   load 2: every line a free resource for every program (*resNNNNN), so
#           the start-up stores 10 000 resources; query: res09999.
# Loads 1 and 2 name the file with -df, which the start-up reads too. Loads
# 3 to 5 put the lines in the ".zordef" of the current directory instead,
# the file that the start-up reads by itself (the built-in search list
# begins with "."), and zordef is run there without -df:
#   load 3: the lines of load 1 in .zordef;
#   load 4: the lines of load 2 in .zordef;
#   load 5: an empty .zordef beside a one-key git config (the floor: process
#           start-up alone).
# Usage: bench/zordef_vs_git.sh [build-dir] [rounds] [other-zordef]
# With another zordef binary (an earlier build, in a directory of its own
# so that the program name is the same), the outputs of both on the bench
# files are first compared byte for byte, in several output modes.
# Targets: loads 1 and 3 at most 0.6 x git, loads 2 and 4 at most 1.0 x git.
# hyperfine, when installed, times the commands of loads 1 and 2 one after
# another as well.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rounds=${2:-1000}
other=${3:-}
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
# The start-up's own file: .zordef in a directory of its own per load.
for load in qualified free; do
  mkdir "$work/startup-$load"
  cp "$work/$load.cfg" "$work/startup-$load/.zordef"
done
mkdir "$work/startup-empty"
: >"$work/startup-empty/.zordef"
# git is asked a key it holds (it exits 1 on a missing one, which stops the
# run); zordef answers "not set" with status 0.
printf '[zor]\n\tbackground = black\n' >"$work/empty.git"
cd "$work"
git=$(command -v git)
# Both answer the same value.
[ "$("$zordef" -df qualified.cfg background)" = "$("$git" config --file qualified.git --get zor.background)" ]
[ "$("$zordef" -df free.cfg res09999)" = "$("$git" config --file free.git --get zor.res09999)" ]
if [ -n "$other" ]; then
  for dir in "$work" "$work/startup-qualified" "$work/startup-free" "$work/startup-empty"; do
    for args in "res09999" "background" "zordef.res00042" "prog17.res117" "-ou full res09999" \
        "-ou env background" "-ba -ou all" "-me debug res09999" "-df $work/qualified.cfg:$work/free.cfg res00001"; do
      # shellcheck disable=SC2086
      a=$(cd "$dir" && "$zordef" $args 2>&1 </dev/null; echo "status $?")
      # shellcheck disable=SC2086
      b=$(cd "$dir" && "$other" $args 2>&1 </dev/null; echo "status $?")
      [ "$a" = "$b" ] || { echo "outputs differ in $dir: zordef $args"; exit 1; }
    done
  done
  echo "outputs of $zordef and $other are the same"
fi
echo "machine load before: $(uptime)"
echo "load 1: program-qualified lines (first: zordef, second: git)"
./paired "$rounds" -- "$zordef" -df qualified.cfg background -- "$git" config --file qualified.git --get zor.background
echo "load 2: free resources (first: zordef, second: git)"
./paired "$rounds" -- "$zordef" -df free.cfg res09999 -- "$git" config --file free.git --get zor.res09999
(
  cd "$work/startup-qualified"
  [ "$("$zordef" background)" = "$("$git" config --file ../qualified.git --get zor.background)" ]
  echo "load 3: program-qualified lines in .zordef, read at start-up (first: zordef, second: git)"
  ../paired "$rounds" -- "$zordef" background -- "$git" config --file ../qualified.git --get zor.background
  cd "$work/startup-free"
  [ "$("$zordef" res09999)" = "$("$git" config --file ../free.git --get zor.res09999)" ]
  echo "load 4: free resources in .zordef, read at start-up (first: zordef, second: git)"
  ../paired "$rounds" -- "$zordef" res09999 -- "$git" config --file ../free.git --get zor.res09999
  cd "$work/startup-empty"
  echo "load 5: empty .zordef, one-key git config (the floor; first: zordef, second: git)"
  ../paired "$rounds" -- "$zordef" background -- "$git" config --file ../empty.git --get zor.background
)
echo "machine load after: $(uptime)"
# The same four commands under hyperfine, when it is installed (runs of one
# command follow each other there; the paired ratios above are the figures
# to compare).
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 20 --runs "$((rounds / 4 > 10 ? rounds / 4 : 10))" --export-markdown "$work/hyperfine.md" \
    "$zordef -df qualified.cfg background" "$git config --file qualified.git --get zor.background" \
    "$zordef -df free.cfg res09999" "$git config --file free.git --get zor.res09999" >/dev/null
  cat "$work/hyperfine.md"
fi
