#include "kitmodel.h"
