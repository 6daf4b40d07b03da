#pragma once

// The steps both deliverables take to create their one Lumenfall: the plug-in module for each
// host instance (plugin/vst3/), the stand-alone program for its application host (plugin/app/).

#include "plugin/Lumenfall.h"
#include "plugkit/Mutex.h"

#include <new>

// Defined where the deliverable links the editor window (Windows builds of the module and the
// program); other builds of these sources, tests among them, open no window of their own.
#if defined(LUMENFALL_EDITOR_WINDOW)
#include "canvas/platform/window/ICanvasWin.h"
#include "plugin/editor/EditorLayout.h"
#endif

namespace lumenfall
{

/// [any-thread] A new Lumenfall constructed from `args`, or null when memory ran out.
/// Construction is serialised by a process-wide lock, so two instances are never built at once,
/// and nothing it throws leaves here. An instance built short of memory is handed to `discard`,
/// the deliverable's own way to end it, never to a host. With the editor window each opening of
/// the editor gets a new window of its own.
template <typename... Args>
Lumenfall* CreateInstance(void (*discard)(Lumenfall*), Args... args)
{
    static plugkit::Mutex sCreationLock;
    plugkit::MutexLock lock(sCreationLock);
    Lumenfall* plugin = nullptr;
    try
    {
        plugin = new (std::nothrow) Lumenfall(args...);
    }
    catch (...)
    {
        plugin = nullptr;
    }
    if (plugin != nullptr && !plugin->IsComplete())
    {
        discard(plugin);
        return nullptr;
    }
#if defined(LUMENFALL_EDITOR_WINDOW)
    if (plugin != nullptr)
        plugin->SetMakeGraphicsFunc(
            [plugin]() -> plugkit::canvas::ICanvas*
            {
                return new (std::nothrow)
                    plugkit::canvas::platform::ICanvasWin(*plugin,
                                                          editor::kEditorWidth,
                                                          editor::kEditorHeight,
                                                          editor::kEditorFrameRate,
                                                          1.f,
                                                          editor::kPresentModeVariable);
            });
#endif
    return plugin;
}

} // namespace lumenfall
