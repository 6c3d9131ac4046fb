// Fuzz target: the three parsers of command-like text.  Checks that every
// field lies inside the one copy owned by element 0, that splitting at a
// delimiter loses nothing but trailing delimiters, and that command vectors
// end with a null.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zor.h"

namespace {

void check_inside(int argc, char** argv, std::size_t copy_size) {
    if (argc < 1 || argv == nullptr) std::abort();
    const char* begin = argv[0];
    for (int i = 0; i < argc; ++i) {
        if (argv[i] < begin || argv[i] > begin + copy_size) std::abort();
        if (argv[i] + std::strlen(argv[i]) > begin + copy_size) std::abort();
    }
}

void fuzz_parse_string(const std::string& text, char delim) {
    int argc = 0;
    char** argv = nullptr;
    const int r = parse_string(text.c_str(), delim, &argc, &argv);
    if (text.empty()) {
        if (r != -1 || argc != 0 || argv != nullptr) std::abort();
        return;
    }
    if (r != 0) std::abort();
    check_inside(argc, argv, text.size());
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == delim) trimmed.pop_back();
    std::string joined = argv[0];
    for (int i = 1; i < argc; ++i) joined.append(1, delim).append(argv[i]);
    if (joined != trimmed) std::abort();
    free_parsed_array(argc, argv);
}

void check_command(int r, int argc, char** argv, std::size_t size) {
    if (r != 0) {
        if (argc != 0 || argv != nullptr) std::abort();
        return;
    }
    check_inside(argc, argv, size);
    if (argv[argc] != nullptr) std::abort();
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '\0' && argv[i][-1] != '"' && argv[i][-1] != '\0') std::abort();
    free_parsed_array(argc, argv);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char delim = static_cast<char>(data[0]);
    // Up to the first NUL, as every caller passes a C string.
    const std::string text(reinterpret_cast<const char*>(data) + 1,
                           strnlen(reinterpret_cast<const char*>(data) + 1, size - 1));
    fuzz_parse_string(text, delim);

    int argc = -1;
    char** argv = nullptr;
    int r = parse_command(text.c_str(), &argc, &argv);
    check_command(r, argc, argv, text.size());

    // The command name is the text up to the first line end, the arguments the rest.
    const std::size_t cut = text.find('\n');
    const std::string command = cut == std::string::npos ? text : text.substr(0, cut);
    const std::string args = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    argc = -1;
    argv = nullptr;
    r = parse_command_line(command.c_str(), args.c_str(), &argc, &argv);
    check_command(r, argc, argv, command.size() + 1 + args.size());
    return 0;
}
