#include "widgets/plotviews.h"

#include <QCheckBox>
#include <qcustomplot.h>

#include <cmath>
#include <limits>

namespace widgets {

namespace {

constexpr double unwritten = std::numeric_limits<double>::quiet_NaN();

bool hasLevels(QCPColorMapData* cells)
{
    const QCPRange bounds = cells->dataBounds();
    return std::isfinite(bounds.lower) && std::isfinite(bounds.upper);
}

} // namespace

QFont largeTitleFont(const QCustomPlot* plot)
{
    QFont font = plot->font();
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    return font;
}

QCPTextElement* addTitle(QCustomPlot* plot, const QString& text, const QFont& font)
{
    auto* title = new QCPTextElement(plot, text, font);
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, title);
    return title;
}

void buildLinePlot(QCustomPlot* plot)
{
    plot->clearGraphs();
    plot->addGraph();
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
}

void showSeries(QCustomPlot* plot, const QVector<double>& x, const QVector<double>& y,
                NonFinite rule)
{
    if (rule == NonFinite::Keep) {
        plot->graph(0)->setData(x, y, true);
        return;
    }
    QVector<double> shown = y;
    for (double& v : shown) {
        if (!std::isfinite(v))
            v = qQNaN();
    }
    plot->graph(0)->setData(x, shown, true);
}

void clearSeries(QCustomPlot* plot)
{
    plot->graph(0)->data()->clear();
}

void setAxisRanges(QCustomPlot* plot, double xUpper, double yLower, double yUpper)
{
    plot->yAxis->setRange(yLower, yUpper);
    plot->xAxis->setRange(0, xUpper);
}

bool followExtent(QCustomPlot* plot, double* shown, double extent)
{
    if (extent == *shown)
        return false;
    *shown = extent;
    plot->xAxis->setRange(0, extent);
    return true;
}

void replotQueued(QCustomPlot* plot)
{
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void zoomBoxClicked(QCustomPlot* plot, Qt::Orientation axis, bool checked, const QCheckBox* partner)
{
    const Qt::Orientation other = axis == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
    plot->setInteraction(QCP::iRangeZoom, true);
    if (checked) {
        plot->axisRect(0)->setRangeZoom(partner->isChecked() ? Qt::Horizontal | Qt::Vertical
                                                             : Qt::Orientations(axis));
    } else {
        plot->axisRect(0)->setRangeZoom(other);
        if (!partner->isChecked())
            plot->setInteraction(QCP::iRangeZoom, false);
    }
}

QCPColorGradient mapGradient()
{
    QCPColorGradient gradient(QCPColorGradient::gpJet);
    gradient.setNanHandling(QCPColorGradient::nhTransparent);
    return gradient;
}

// The data bounds become NaN; the first column written makes them finite
// again (see writeColumn).
void clearCells(QCPColorMapData* cells, int keys, int values)
{
    cells->setSize(keys, values);
    cells->fill(unwritten);
}

// The bounds are recalculated once they are NaN (the map was cleared): the
// cells' own running bounds never leave NaN, and the recalculation, which
// starts at cell (0, 0), skips unwritten cells once that cell holds a value.
// Every map is written from column 0 on after a clear, and all of its rows
// at once.
void writeColumn(QCPColorMapData* cells, int key, const QVector<double>& values, int rows)
{
    for (int j = 0; j < rows; ++j)
        cells->setCell(key, j, values[j]);
    const QCPRange bounds = cells->dataBounds();
    if (!std::isfinite(bounds.lower) || !std::isfinite(bounds.upper))
        cells->recalculateDataBounds();
}

QCPColorScale* addColorScale(QCustomPlot* plot, QCPColorMap* map, const QString& label)
{
    auto* scale = new QCPColorScale(plot);
    plot->plotLayout()->addElement(1, 1, scale);
    scale->setLabel(label);
    map->setColorScale(scale);
    // Attaching hands the scale's own gradient to the map.
    map->setGradient(mapGradient());
    auto* margins = new QCPMarginGroup(plot);
    plot->axisRect()->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    scale->setMarginGroup(QCP::msBottom | QCP::msTop, margins);
    return scale;
}

// A blank map shows its background: no cell has a value, so there are no
// colours to fit either.
QCPColorMap* addBlankMap(QCustomPlot* plot, int blankSize, double keyUpper, double valueUpper)
{
    auto* map = new QCPColorMap(plot->xAxis, plot->yAxis);
    clearCells(map->data(), blankSize, blankSize);
    map->data()->setRange(QCPRange(0, keyUpper), QCPRange(0, valueUpper));
    map->setGradient(mapGradient());
    plot->rescaleAxes(false);
    plot->replot(QCustomPlot::rpQueuedReplot);
    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    return map;
}

void fitColours(QCPColorScale* scale)
{
    bool any = false;
    for (QCPColorMap* map : scale->colorMaps()) {
        // The running bounds only ever widen; the levels on show may not.
        map->data()->recalculateDataBounds();
        any = any || hasLevels(map->data());
    }
    if (any)
        scale->rescaleDataRange(true);
}

} // namespace widgets
