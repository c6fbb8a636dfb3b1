// The searches' side of the deepening loop, under its former name.
#pragma once
#include "search/deepening.h"
