// The sweep type radio buttons of a kit page's form, grouped in the order of
// the kits' sweep-type table.
#ifndef KC_WIDGETS_SWEEPBUTTONS_H
#define KC_WIDGETS_SWEEPBUTTONS_H

class QButtonGroup;
class QWidget;

namespace widgets {

// Adds every radio button of `form` that stands for a sweep type to `group`,
// in table order. Returns how many were found.
int groupSweepButtons(QWidget* form, QButtonGroup* group);

} // namespace widgets

#endif
