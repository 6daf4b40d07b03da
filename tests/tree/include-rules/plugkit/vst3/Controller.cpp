// An adapter source that includes the SDK's controller around the one header: the check must
// name it.
#include "public.sdk/source/vst/vsteditcontroller.h"
