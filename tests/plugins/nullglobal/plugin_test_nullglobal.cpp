#include "plugin_test_nullglobal.h"
