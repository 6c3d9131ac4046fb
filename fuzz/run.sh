#!/bin/sh
# Builds every fuzz/*_fuzz.cpp as a libFuzzer target and runs each one for
# SECONDS (default 30) from a scratch copy of its seed corpus
# fuzz/corpus/<target>/, so runs never grow the committed corpus.
#
#   fuzz/run.sh [SECONDS] [TARGET...]
#
# The library is compiled by clang with -fsanitize=fuzzer-no-link,address,
# undefined in its own CMake build directory (ZOR_FUZZ_BUILD_DIR, default
# build/fuzz); each target is linked with -fsanitize=fuzzer,address,undefined.
# Crash inputs land in <build>/artifacts/<target>/ and each run's log in
# <build>/logs/<target>.log.  Exit status: 0 when every target ran clean,
# 1 when any target reported a finding, 2 when something failed to build.
set -eu

seconds=${1:-30}
[ $# -gt 0 ] && shift
case $seconds in
    ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZOR_FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=${ZOR_FUZZ_JOBS:-2}
san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

echo "== building the library with clang in $build"
cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link $san" \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $san" \
    -DZOR_BUILD_TESTS=OFF -DZOR_BUILD_BENCH=OFF >/dev/null || exit 2
cmake --build "$build" --target zor -j "$jobs" || exit 2

libs=$(pkg-config --libs netcdf libopenjp2) || exit 2
mkdir -p "$build/fuzzers" "$build/logs"

if [ $# -gt 0 ]; then
    targets=$*
else
    targets=$(cd "$root/fuzz" && ls *_fuzz.cpp 2>/dev/null | sed 's/\.cpp$//')
fi
[ -n "$targets" ] || { echo "no fuzz targets in $root/fuzz" >&2; exit 2; }

for t in $targets; do
    echo "== building $t"
    clang++ -std=c++20 -g -O1 -fsanitize=fuzzer $san -I"$root/src" \
        "$root/fuzz/$t.cpp" "$build/libzor.a" $libs -lm -o "$build/fuzzers/$t" || exit 2
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zor_fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

failed=""
for t in $targets; do
    corpus="$scratch/$t"
    mkdir -p "$corpus" "$build/artifacts/$t"
    if [ -d "$root/fuzz/corpus/$t" ]; then
        cp -R "$root/fuzz/corpus/$t/." "$corpus/"
    fi
    dict=""
    [ -f "$root/fuzz/$t.dict" ] && dict="-dict=$root/fuzz/$t.dict"
    log="$build/logs/$t.log"
    echo "== running $t for ${seconds}s (log: $log)"
    set +e
    # shellcheck disable=SC2086
    "$build/fuzzers/$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
        -close_fd_mask=1 -print_final_stats=1 \
        -artifact_prefix="$build/artifacts/$t/" $dict "$corpus" >"$log" 2>&1
    rc=$?
    set -e
    if [ $rc -ne 0 ]; then
        echo "!! $t: finding (exit $rc); last lines of its log:"
        tail -n 40 "$log"
        ls -1 "$build/artifacts/$t/" 2>/dev/null | sed 's/^/   artifact: /'
        failed="$failed $t"
    else
        grep -E '^(Done|stat::number_of_executed_units)' "$log" | sed "s/^/   $t: /"
    fi
done

if [ -n "$failed" ]; then
    echo "== findings in:$failed"
    exit 1
fi
echo "== all targets clean"
