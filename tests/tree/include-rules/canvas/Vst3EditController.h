#pragma once

// The one header that may include the SDK's controller: the check must not name it.
#include "pluginterfaces/vst/ivsteditcontroller.h"
