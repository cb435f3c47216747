#include "link/PollCycle.h"
