#include "config/ConfigTable.h"
