#include "usbfrontend.h"
