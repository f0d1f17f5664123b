// The upper folder, which may include the lower one.
#pragma once

#include "low/low.h"
