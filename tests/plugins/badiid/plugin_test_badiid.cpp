#include "plugin_test_badiid.h"
