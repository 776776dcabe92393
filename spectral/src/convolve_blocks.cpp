#include "spectral/spectral.h"
