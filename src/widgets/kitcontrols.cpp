/*
 * Keeps the look of the RF and continuous-capture buttons, and the connections every kit page
 * makes, in one place. The wiring uses string-based SIGNAL/SLOT connections. The page must
 * therefore declare the signal rf_on(bool) and the slots tabChanged(), set_RFPowerBtn_state(bool)
 * and sweepBtnClicked(QAbstractButton*). A mismatch shows only at run time, as a warning from
 * connect.
 */
#include "widgets/kitcontrols.h"

#include "widgets/sweepbuttons.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QTabWidget>

namespace widgets {

void showRfState(QAbstractButton* button, bool on)
{
    button->setStyleSheet(on ? QStringLiteral("*{background-color:green}")
                             : QStringLiteral("*{background-color:red}"));
}

void showContinuousState(QAbstractButton* button, bool on)
{
    button->setText(on ? QStringLiteral("Stop Capture")
                       : QStringLiteral("Start Continuous Capture"));
}

QButtonGroup* wirePageControls(QWidget* page, QTabWidget* plotTab)
{
    QObject::connect(plotTab, SIGNAL(currentChanged(int)), page, SLOT(tabChanged()));
    QObject::connect(page, SIGNAL(rf_on(bool)), page, SLOT(set_RFPowerBtn_state(bool)));
    auto* group = new QButtonGroup(page);
    // Buttons the form lacks are simply left out of the group.
    groupSweepButtons(page, group);
    QObject::connect(group, SIGNAL(buttonClicked(QAbstractButton*)), page,
                     SLOT(sweepBtnClicked(QAbstractButton*)));
    return group;
}

} // namespace widgets
