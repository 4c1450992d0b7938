// Runs one transform with the address space capped at what the process uses
// now plus the given number of MiB, so that the engine's buffers cannot be
// obtained. With a second argument "spectrum" the complex buffers are
// obtained first, then the cap is set and one beat spectrum is asked for,
// whose own input buffer cannot be obtained; its error goes to standard
// output. Used by test_fftcache; Linux only.

#include "dsp/adcdataprocessing.h"
#include "dsp/beatspectrum.h"
#include "dsp/fftengine.h"

#include <cstring>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    const bool spectrum = argc == 3 && std::strcmp(argv[2], "spectrum") == 0;
    ADCdataProcessing processor;
    if (spectrum) {
        ComplexSample warm[2] = {{1, 0, 0}, {0, 0, 0}};
        A_fft(warm, 2, 1);
    }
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
    const rlim_t limit =
        rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + rlim_t(headroomMiB) * 1024 * 1024;
    const rlimit cap{limit, limit};
    if (setrlimit(RLIMIT_AS, &cap) != 0)
        return 4;
    if (spectrum) {
        const BeatSpectrum s = beatSpectrum(processor, {0.5, -0.25, 1.0}, 20000);
        std::printf("%s\n", s.ok ? "ok" : s.error.toUtf8().constData());
        return 0;
    }
    ComplexSample data[2] = {{1, 0, 0}, {0, 0, 0}};
    A_fft(data, 2, 1);
    return 0;
}
