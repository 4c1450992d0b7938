// Built instead of visa.cpp when the program links a vendor's VISA library
// directly (KC_VISA_LINK_VENDOR): the vi* calls then go to the vendor, and the
// backend switch has nothing to switch.
#include "visa/sessionbackend.h"

namespace visa {

void setBackend(std::unique_ptr<Backend>)
{ }

Backend* backend()
{
    static SessionBackend none(nullptr);
    return &none;
}

void setCallObserver(CallObserver*)
{ }

} // namespace visa
