// What both kit pages' controls show and how a page wires them, in one place.
#ifndef KC_WIDGETS_KITCONTROLS_H
#define KC_WIDGETS_KITCONTROLS_H

class QAbstractButton;
class QButtonGroup;
class QTabWidget;
class QWidget;

namespace widgets {

// The RF button shows the state the kit last reported: green on, red off.
void showRfState(QAbstractButton* button, bool on);

// The continuous-capture button's text: "Stop Capture" while on.
void showContinuousState(QAbstractButton* button, bool on);

// The wiring every kit page makes when it is built: a change of plot page
// runs tabChanged(), rf_on(bool) runs set_RFPowerBtn_state(bool), and the
// sweep type buttons, grouped in table order, run sweepBtnClicked(). Returns
// the group, a child of the page.
QButtonGroup* wirePageControls(QWidget* page, QTabWidget* plotTab);

} // namespace widgets

#endif
