#include "app/MainWindowLogic.h"
