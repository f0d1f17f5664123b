// The lower folder, with one include of the folder above it.
#pragma once

#include "high/high.h"
