#ifndef KC_RDTOOL_TERMINAL_H
#define KC_RDTOOL_TERMINAL_H

#include <cstdio>

// True when the stream is an interactive terminal (the progress bar then
// redraws itself in place).
bool isTerminal(std::FILE* stream);

#endif
