// The timed series both kit pages run: the numbered file each capture of a
// series is written to, and the wait between two steps.
#ifndef KC_DSP_TIMEDSERIES_H
#define KC_DSP_TIMEDSERIES_H

#include <QString>

namespace series {

// The file name of capture `index` (0 for the first): the base name with the
// number inserted before its last four characters, so "data.txt" gives
// data0.txt, data1.txt, ... A name shorter than four characters gets the
// number at its end, so that every capture still has a file of its own.
QString numberedFileName(const QString& name, int index);

// Whole milliseconds of a step interval given in seconds, truncated toward
// zero; intervals that are negative or not numbers give 0, huge ones the
// longest wait a timer takes.
int intervalMs(double seconds);

} // namespace series

#endif
