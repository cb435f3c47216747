#include "export/ExportFile.h"
