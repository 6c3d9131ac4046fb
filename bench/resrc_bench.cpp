// Start-up with many positional words: each word is appended to the list
// resource, so the time per word should stay flat as the count grows
// (compare the per-item rates of the three sizes).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "zorresrc.h"

namespace {

const res_type kKeys[] = {RES_message, RES_null};
const res_type kPositional[] = {RES_command, RES_null};

void BM_PositionalWords(benchmark::State& state) {
    const int words = static_cast<int>(state.range(0));
    // An empty search list and no variables: only the command line counts.
    setenv("zordefault", "+bench", 1);
    std::vector<std::string> args{"/bench/prog", "-me=none"};
    for (int i = 0; i < words; ++i) args.push_back("word" + std::to_string(i));
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    for (auto _ : state) {
        // Every run adds to the same store: the list resource is replaced by
        // the first word and grown by the others.
        RES_init(static_cast<int>(args.size()), argv.data(), kKeys, kPositional);
        benchmark::DoNotOptimize(RES_get("command"));
    }
    state.SetItemsProcessed(state.iterations() * words);
}
BENCHMARK(BM_PositionalWords)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace
