#include "db/TableWatch.h"

// watchTables is a template; this unit checks that the header stands alone.
