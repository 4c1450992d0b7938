// How both kit pages draw: line plots with their titles, a series set on a
// plot, the axis rules, the zoom boxes, and the columns of a time-history map.
#ifndef KC_WIDGETS_PLOTVIEWS_H
#define KC_WIDGETS_PLOTVIEWS_H

#include <QFont>
#include <QString>
#include <QVector>
#include <Qt>

class QCheckBox;
class QCPColorGradient;
class QCPColorMap;
class QCPColorMapData;
class QCPColorScale;
class QCPTextElement;
class QCustomPlot;

namespace widgets {

// The title font of the USB page's plots: the plot's own font, half as large
// again, bold.
QFont largeTitleFont(const QCustomPlot* plot);

// A title above a plot, in a new top row of its layout.
QCPTextElement* addTitle(QCustomPlot* plot, const QString& text, const QFont& font);

// One graph, dragged and zoomed with the mouse.
void buildLinePlot(QCustomPlot* plot);

// What a series may hold that a curve cannot show. Levels: a bin without any
// power (minus infinity, say) is left out of the curve instead of being drawn
// at an infinite level. Samples: drawn as they are.
enum class NonFinite { Keep, Gap };

// The plot's graph shows y over x (sorted by x already).
void showSeries(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                NonFinite rule = NonFinite::Keep);
// The plot's graph shows nothing: no curve rather than one of another frame.
void clearSeries(QCustomPlot* plot);

// x from 0 to xUpper, y from yLower to yUpper.
void setAxisRanges(QCustomPlot* plot, double xUpper, double yLower, double yUpper);

// The x axis follows the data only when its extent changes (another sample
// count, period or sweep): the user's zoom survives frame after frame.
// *shown is the extent last set; returns whether the axis moved.
bool followExtent(QCustomPlot* plot, double* shown, double extent);

// Drawing is left to the event loop, so redundant replots (continuous
// collection) fold into one and input is not held up.
void replotQueued(QCustomPlot* plot);

// The zoom boxes of one plot: the clicked one and its partner on the other
// axis. The wheel zooms along the checked axes only, and not at all with
// both unchecked.
void zoomBoxClicked(QCustomPlot* plot, Qt::Orientation axis, bool checked,
                    const QCheckBox* partner);

// Time-history maps. Unwritten cells hold NaN and are drawn transparent: the
// background shows where no capture is yet, instead of the colour of some level.
QCPColorGradient mapGradient();
// Every cell of a map of the given size unwritten.
void clearCells(QCPColorMapData* cells, int keys, int values);
// Writes rows 0 .. rows-1 of one column and keeps the data bounds finite.
void writeColumn(QCPColorMapData* cells, int key, const QVector<double>& values, int rows);
// The colour scale right of the axis rectangle, kept level with it.
QCPColorScale* addColorScale(QCustomPlot* plot, QCPColorMap* map, const QString& label);
// A blank blankSize x blankSize map spanning 0 .. keyUpper by 0 .. valueUpper.
QCPColorMap* addBlankMap(QCustomPlot* plot, int blankSize, double keyUpper, double valueUpper);
// Fits a map scale's colours to the cells written so far; leaves them while
// no cell is.
void fitColours(QCPColorScale* scale);

} // namespace widgets

#endif
