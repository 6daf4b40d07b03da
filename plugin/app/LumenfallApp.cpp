#include "plugin/InstanceCreation.h"

namespace plugkit
{

IPluginApp* CreateStandalonePlugin(app::StandaloneHost* host)
{
    // The program owns its plug-in outright: a half-built one is simply deleted.
    return lumenfall::CreateInstance([](lumenfall::Lumenfall* incomplete) { delete incomplete; },
                                     host);
}

} // namespace plugkit
