/*
 * Supplies the Windows standalone app's platform services. Each Create call returns a new audio,
 * MIDI input or MIDI output object from the device layers. The settings store is built from the
 * two folder names. Messages appear as boxes owned by the main window.
 */
#include "plugkit/app/WinStandalonePlatform.h"

#include "plugkit/app/ProgramWindows.h"
#include "plugkit/app/RtDeviceLayers.h"

namespace plugkit::app
{

// While this is null, ShowMessage passes no owner window to its box.
HWND gMainWindow = nullptr;

WinStandalonePlatform::WinStandalonePlatform(const char* settingsFolderName,
                                             const char* settingsBaseFolder)
    : mStore(settingsFolderName, settingsBaseFolder)
{
}

std::unique_ptr<IAudioDevices> WinStandalonePlatform::CreateAudioDevices()
{
    return RtAudioDevices::Create();
}

std::unique_ptr<IMidiInput> WinStandalonePlatform::CreateMidiInput()
{
    return RtMidiInputPorts::Create();
}

std::unique_ptr<IMidiOutput> WinStandalonePlatform::CreateMidiOutput()
{
    return RtMidiOutputPorts::Create();
}

void WinStandalonePlatform::ShowMessage(const char* text, const char* title)
{
    ShowProgramMessage(gMainWindow, text, title, MB_OK);
}

} // namespace plugkit::app
