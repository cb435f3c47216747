#include "config/Discovery.h"
