// A test that includes the SDK's controller interface directly: the check must name it.
#include "pluginterfaces/vst/ivsteditcontroller.h"
