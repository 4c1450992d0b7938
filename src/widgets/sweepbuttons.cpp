/*
 * Looks up each sweep type's button by object name in the form and adds every one found to the
 * group, in table order. A name with no matching button is skipped and not counted.
 */
#include "widgets/sweepbuttons.h"

#include "kit/kitrules.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

namespace widgets {

int groupSweepButtons(QWidget* form, QButtonGroup* group)
{
    int found = 0;
    for (const kit::SweepTypeEntry& type : kit::sweepTypes()) {
        if (auto* button = form->findChild<QAbstractButton*>(QLatin1String(type.buttonName))) {
            group->addButton(button);
            ++found;
        }
    }
    return found;
}

} // namespace widgets
