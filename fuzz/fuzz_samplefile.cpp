// The sample text file as "Load Data" reads it, and a written file read back.

#include "dsp/samplefile.h"
#include "fuzzsupport.h"

#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QByteArray contents = in.rest();

    // Any bytes: one value per line, unreadable lines listed and read as 0.
    const SampleFileContents read = parseSampleText(contents);
    FUZZ_CHECK(read.opened && read.error.isEmpty());
    FUZZ_CHECK(read.samples.size() <= contents.size());
    int previous = 0;
    for (int line : read.unreadableLines) {
        FUZZ_CHECK(line > previous && line <= read.samples.size());
        FUZZ_CHECK(read.samples.at(line - 1) == 0.0);
        previous = line;
    }

    // The same bytes as doubles: what the pages write comes back rounded to
    // six significant digits, and nothing else comes back.
    QVector<double> values(contents.size() / int(sizeof(double)));
    if (!values.isEmpty())
        std::memcpy(values.data(), contents.constData(), size_t(values.size()) * sizeof(double));
    const SampleFileContents back = parseSampleText(formatSamples(values));
    FUZZ_CHECK(back.samples.size() == values.size());
    FUZZ_CHECK(back.unreadableLines.isEmpty());
    for (int i = 0; i < values.size(); ++i) {
        const double v = values.at(i);
        const double r = back.samples.at(i);
        if (std::isnan(v)) {
            FUZZ_CHECK(std::isnan(r));
        } else if (std::isinf(v)) {
            FUZZ_CHECK(r == v);
        } else if (std::fabs(v) >= 1e-300) {
            FUZZ_CHECK(std::fabs(r - v) <= 5.01e-6 * std::fabs(v));
        } else {
            // Subnormal values keep fewer digits than six.
            FUZZ_CHECK(std::fabs(r - v) <= 1e-300);
        }
    }
    return 0;
}
