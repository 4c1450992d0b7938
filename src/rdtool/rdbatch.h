#ifndef KC_RDTOOL_RDBATCH_H
#define KC_RDTOOL_RDBATCH_H

#include <QStringList>

// Exit codes of qvk-rdbatch.
enum RdBatchExit {
    ExitDone = 0,
    ExitBadArguments = 1,
    ExitBadInput = 2,   // a recording or reference that cannot be read or used
    ExitBadOutput = 3,  // the output folder or a map file cannot be written
    ExitProcessing = 4, // the processor gave up
};

// The whole run: options, loading, processing, writing. Needs a
// QApplication (the PNG is rendered by a plot widget).
int runRdBatch(const QStringList& arguments);

// Whether the processor's debug output is shown (--verbose).
extern bool rdBatchVerbose;

#endif
