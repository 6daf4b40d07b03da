// The one way into the VST3 SDK's edit-controller declarations for this tree: IEditController,
// IComponentHandler and the SDK's EditController and parameter classes. IComponent and
// IEditController both declare setState and getState with the same signature, so one object
// that is both (the plug-in module's) could not give them different bodies: every translation
// unit that sees IEditController sees its pair as setControllerState/getControllerState
// instead. The vtable layout is untouched, only the source names differ; a file that included
// the SDK's headers directly would give the module the class under a second definition.
// The toolkit's context menu needs the handler and the VST3 adapter the whole controller, so
// the header sits with the toolkit's VST3 pieces, where both may include it.
// The SDK's own edit-controller sources are compiled with this header forced in and
// LUMENFALL_VST3_SDK_SOURCE defined, so that their bodies use the same names.
#pragma once

#include "pluginterfaces/vst/ivstcomponent.h"

#define setState setControllerState
#define getState getControllerState

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "public.sdk/source/vst/vstparameters.h"

#if !defined(LUMENFALL_VST3_SDK_SOURCE)
#undef setState
#undef getState
#endif
