#include "plugin_test_foreign.h"
