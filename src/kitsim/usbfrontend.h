#ifndef KC_USBFRONTEND_H
#define KC_USBFRONTEND_H
namespace kitsim {
class UsbFrontEnd {};
}
#endif
