#ifndef KC_KITMODEL_H
#define KC_KITMODEL_H
namespace kitsim {
class KitModel {};
}
#endif
