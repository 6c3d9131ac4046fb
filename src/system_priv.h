// Test hooks of the process module; not part of the public interface.
#pragma once

#include <cstdio>

namespace zor::system_priv {

// Makes the prompts read their answers from `in` (null: standard input again).
void set_prompt_input(std::FILE* in);

// While one lives, "exit" typed at a prompt is an ordinary answer instead of
// ending the program: a menu that offers "Exit program" takes it as that item.
struct ExitAsAnswer {
    ExitAsAnswer();
    ~ExitAsAnswer();
    ExitAsAnswer(const ExitAsAnswer&) = delete;
    ExitAsAnswer& operator=(const ExitAsAnswer&) = delete;
};

// Frees every slot of the background-process table and clears num_proc,
// the redirection names and the timing state.
void reset();

// Gives each of the descriptors 0, 1 and 2 that is closed "/dev/null",
// opened so that using it fails: a file the program opens later never
// becomes its standard output.
void guard_std_descriptors();

// Current value of the summed sleep requests.
float elapse();

}  // namespace zor::system_priv
