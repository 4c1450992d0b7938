// Runs one transform with the address space capped at what the process uses
// now plus the given number of MiB, so that the engine's buffers cannot be
// obtained. Used by test_fftcache; Linux only.

#include "fftengine.h"

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const long headroomMiB = std::strtol(argv[1], nullptr, 10);
    malloc_trim(0);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0)
        return 3;
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroomMiB) * 1024 * 1024;
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        return 4;
    ComplexSample data[2] = {{1, 0, 0}, {0, 0, 0}};
    A_fft(data, 2, 1);
    return 0;
}
