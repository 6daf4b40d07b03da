/*
 * Runs the standalone program's modal preferences dialog, which edits the host's settings in place
 * as each combo box changes. RunPreferencesDialog passes a PreferencesSession through
 * DialogBoxParamA. OnInitDialog stores that session, fills the driver, audio and MIDI lists from
 * the host, and snapshots the settings as the saved copy. Audio choices change only the settings
 * until Apply or OK reopens the stream, while a MIDI port choice switches the port at once. Cancel
 * restores the snapshot, reselects the saved ports, reopens the stream if Apply moved it, and
 * rewrites the settings file.
 */
#include "plugkit/app/PreferencesDialog.h"

#include "canvas/platform/helpers/PlatformResources.h"
#include "plugkit/app/ProgramWindows.h"
#include "plugkit/app/StandaloneHost.h"
#include "plugkit/app/StandaloneResourceId.h"
#include "plugkit/app/Utf8ComboProcs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plugkit::app
{

namespace
{

// Each name's index is the driverType value that OnInitDialog selects.
constexpr const char* kDriverNames[] = {"DirectSound"};
// Item 0 of each MIDI channel list, so a list index equals the stored channel: 0 for all, 1 to 16
// for one channel.
constexpr const char* kAllMidiChannels = "all";
constexpr int kMidiChannels = 16;
// Device names can be any text, so these four lists get the UTF-8 combo procedures at init.
constexpr int kDeviceCombos[] = {
    IDC_AUDIO_IN_DEVICE, IDC_AUDIO_OUT_DEVICE, IDC_MIDI_IN_DEVICE, IDC_MIDI_OUT_DEVICE};

/// What one run of the dialog remembers beside the host's settings.
struct PreferencesSession
{
    /// Apply (or OK) reopened the stream, so it may no longer be the one the dialog found.
    bool streamReopened = false;
};

// Reads back the session pointer that OnInitDialog stored in the dialog's DWLP_USER slot.
PreferencesSession* Session(HWND window)
{
    return reinterpret_cast<PreferencesSession*>(GetWindowLongPtrA(window, DWLP_USER));
}

// Returns the control's answer, such as CB_ERR (-1) from CB_GETCURSEL when nothing is selected.
LRESULT Combo(HWND window, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendDlgItemMessageA(window, id, message, wParam, lParam);
}

void ComboAdd(HWND window, int id, const char* text)
{
    Combo(window, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

// Writes the number as decimal text, e.g. 48000 as "48000"; 16 bytes hold any int with its sign.
void ComboAddNumber(HWND window, int id, int number)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%i", number);
    ComboAdd(window, id, text);
}

int ComboSelection(HWND window, int id)
{
    return static_cast<int>(Combo(window, id, CB_GETCURSEL));
}

// An index of -1 clears the selection, which ComboSelectText and FillChannelPair rely on when
// nothing matches.
void ComboSelect(HWND window, int id, int index)
{
    Combo(window, id, CB_SETCURSEL, static_cast<WPARAM>(index));
}

/// Item `index`'s text (UTF-8 through the combo procedures); empty when there is none.
HeapString ComboItemText(HWND window, int id, int index)
{
    HeapString text;
    // A negative index is answered as CB_ERR without asking the control, so no selection yields
    // empty text.
    const LRESULT length = index < 0 ? CB_ERR : Combo(window, id, CB_GETLBTEXTLEN, index);
    if (length <= 0)
        return text;
    HeapBuffer bytes;
    // Allocates one byte beyond the reported length for the terminator.
    auto* data = static_cast<char*>(bytes.Resize(static_cast<int32_t>(length + 1)));
    if (!data)
        return text;
    data[0] = 0;
    if (Combo(window, id, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(data)) >= 0)
    {
        // Terminates at the reported length even if the control wrote no terminator.
        data[length] = 0;
        text.Set(data);
    }
    return text;
}

/// Selects the item whose text is `text`, byte for byte; none when no item is.
void ComboSelectText(HWND window, int id, const char* text)
{
    const int count = static_cast<int>(Combo(window, id, CB_GETCOUNT));
    int found = -1;
    // Stops at the first match, so with duplicate texts the earlier item is selected.
    for (int i = 0; i < count && found < 0; ++i)
        if (std::strcmp(ComboItemText(window, id, i).Get(), text) == 0)
            found = i;
    ComboSelect(window, id, found);
}

void ComboSelectNumber(HWND window, int id, uint32_t number)
{
    char text[16];
    // Uses the same formatting as ComboAddNumber so the texts compare equal, e.g. bufferSize 512
    // looks for the item "512".
    std::snprintf(text, sizeof(text), "%i", static_cast<int>(number));
    ComboSelectText(window, id, text);
}

/// 1 to N - 1 on the left (the last channel cannot start a pair), 1 to N on the right.
void FillChannelPair(
    HWND window, int leftId, int rightId, uint32_t channels, uint32_t left, uint32_t right)
{
    // Both lists are rebuilt, e.g. for 4 channels the left holds 1, 2, 3 and the right 1, 2, 3, 4.
    Combo(window, leftId, CB_RESETCONTENT);
    Combo(window, rightId, CB_RESETCONTENT);
    for (uint32_t c = 1; c <= channels; ++c)
    {
        if (c < channels)
            ComboAddNumber(window, leftId, static_cast<int>(c));
        ComboAddNumber(window, rightId, static_cast<int>(c));
    }
    // Channels are 1-based and indices 0-based, e.g. channel 3 is index 2; a stored 0, or a
    // channel past the list, leaves no selection.
    ComboSelect(window, leftId, static_cast<int>(left) - 1);
    ComboSelect(window, rightId, static_cast<int>(right) - 1);
}

/// Lists the devices of one direction and selects the last one named `name` (the first when
/// none is); returns the selected device, null for an empty list.
const AudioDeviceInfo*
FillDeviceList(HWND window, int id, ChannelDirection direction, const char* name)
{
    const StandaloneHost& host = *gStandaloneHost;
    const AudioDeviceDirectory& directory = host.GetAudioDirectory();
    Combo(window, id, CB_RESETCONTENT);
    const auto& ids = directory.Ids(direction);
    size_t selected = 0;
    HeapString shown;
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Adds names in directory order, so list index i stays paired with ids[i] for the returned
        // info.
        host.GetAudioDeviceName(ids[i], shown);
        ComboAdd(window, id, shown.Get());
        if (std::strcmp(shown.Get(), name) == 0)
            selected = i;
    }
    // An empty list keeps no selection and returns null, and the callers then use an empty device
    // info.
    if (ids.empty())
        return nullptr;
    ComboSelect(window, id, static_cast<int>(selected));
    return directory.GetInfo(ids[selected]);
}

/// Fills one MIDI port list and selects the saved port; a port that is gone becomes "off" and
/// the file is rewritten.
void FillMidiPortList(HWND window, int id, ChannelDirection direction, HeapString& name)
{
    StandaloneHost& host = *gStandaloneHost;
    const MidiPortList& ports = host.GetMidiPortNames(direction);
    Combo(window, id, CB_RESETCONTENT);
    int selected = -1;
    for (int p = 0; p < ports.Size(); ++p)
    {
        ComboAdd(window, id, ports.GetName(p));
        // Only the first port with the saved name is taken; a later duplicate is not.
        if (selected < 0 && std::strcmp(ports.GetName(p), name.Get()) == 0)
            selected = p;
    }
    if (selected < 0)
    {
        name.Set(MidiPortList::kOff);
        host.WriteSettingsFile();
        selected = 0;
    }
    ComboSelect(window, id, selected);
}

void FillMidiChannelList(HWND window, int id, uint32_t channel)
{
    Combo(window, id, CB_RESETCONTENT);
    ComboAdd(window, id, kAllMidiChannels);
    for (int c = 1; c <= kMidiChannels; ++c)
        ComboAddNumber(window, id, c);
    // Uses the stored channel directly as the index, since kAllMidiChannels occupies index 0.
    ComboSelect(window, id, static_cast<int>(channel));
}

void OnInitDialog(HWND window, PreferencesSession* session)
{
    // The session is RunPreferencesDialog's local and lives for the whole modal run; it is stored
    // first so every later handler can reach it through Session().
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(session));
    SetProgramIcon(window);
    CentreOverOwner(window, GetWindow(window, GW_OWNER));
    // Installed before any list is filled, so the device names added afterwards pass through these
    // procedures.
    for (int id : kDeviceCombos)
        InstallUtf8ComboProcs(GetDlgItem(window, id));
    StandaloneHost& host = *gStandaloneHost;
    Combo(window, IDC_DRIVER, CB_RESETCONTENT);
    for (const char* driver : kDriverNames)
        ComboAdd(window, IDC_DRIVER, driver);
    ComboSelect(window, IDC_DRIVER, static_cast<int>(host.GetSettings().driverType));
    PopulateAudioControls(window);
    PopulateMidiControls(window);
    // Takes the snapshot after the lists are filled, because FillMidiPortList may already have set
    // a missing port to "off"; Cancel restores this snapshot.
    host.GetSavedSettings() = host.GetSettings();
}

bool ApplyAudio(HWND window)
{
    // Marks the session before the reopen is tried, so Cancel treats the stream as moved even when
    // ApplyAudioSettings fails.
    if (PreferencesSession* session = Session(window))
        session->streamReopened = true;
    return gStandaloneHost->ApplyAudioSettings();
}

void OnOk(HWND window)
{
    StandaloneHost& host = *gStandaloneHost;
    // Only a change of the audio part reopens the stream: MIDI ports switched already.
    if (!StandaloneHost::AudioSettingsMatch(host.GetActiveSettings(), host.GetSettings()))
        ApplyAudio(window);
    EndDialog(window, IDOK);
}

void OnCancel(HWND window)
{
    StandaloneHost& host = *gStandaloneHost;
    // A missing session counts as no reopen.
    const bool streamReopened = Session(window) && Session(window)->streamReopened;
    EndDialog(window, IDCANCEL);

    StandaloneSettings& edited = host.GetSettings();
    const StandaloneSettings& saved = host.GetSavedSettings();
    const bool audioChanged = !StandaloneHost::AudioSettingsMatch(edited, saved);
    const bool midiChanged = !StandaloneHost::MidiSettingsMatch(edited, saved);
    // With nothing changed and no Apply, the dialog closes with no effect and the file is not
    // rewritten.
    if (!audioChanged && !midiChanged && !streamReopened)
        return;
    // Restores every field, including audio edits that never reached the stream.
    edited = saved;
    if (midiChanged)
    {
        // The ports switched when they were chosen; the saved names alone would not undo that.
        const HeapString midiIn = saved.midiInputDevice;
        const HeapString midiOut = saved.midiOutputDevice;
        host.SelectMidiPort(kInput, midiIn.Get());
        host.SelectMidiPort(kOutput, midiOut.Get());
    }
    // The stream moved only if Apply ran; it is reopened unless it runs on the saved devices.
    IAudioDevices* audio = host.GetAudioDevices();
    // Covers an Apply whose settings were later edited back: the stream already runs on the saved
    // devices, so no reopen is needed.
    const bool streamOnSaved = audio && audio->IsStreamRunning() &&
                               StandaloneHost::AudioSettingsMatch(host.GetActiveSettings(), saved);
    if (streamReopened && !streamOnSaved)
    {
        // Selects the driver, rescans the devices, then reopens the stream from the restored
        // settings, in that order.
        host.SelectAudioDriver();
        host.ScanAudioDevices();
        host.ApplyAudioSettings();
    }
    // Apply and the port choices may have rewritten the file with the abandoned settings.
    host.WriteSettingsFile();
}

/// The right channel follows the left one; choosing it directly is undone.
void OnRightChannel(HWND window, int id, WORD code, uint32_t& right)
{
    // On a user choice, puts back index right - 1, the value the left channel set; other
    // notifications only reread the selection.
    if (code == CBN_SELCHANGE)
        ComboSelect(window, id, static_cast<int>(right) - 1);
    const int selection = ComboSelection(window, id);
    // Keeps `right` equal to the shown item, 1-based.
    if (selection >= 0)
        right = static_cast<uint32_t>(selection + 1);
}

void OnLeftChannel(HWND window, int rightId, int selection, uint32_t& left, uint32_t& right)
{
    if (selection < 0)
        return;
    // E.g. index 2 (channel 3) gives left 3 and right 4 and shows right index 3; the left list
    // stops at N - 1, so right stays within N.
    left = static_cast<uint32_t>(selection + 1);
    right = static_cast<uint32_t>(selection + 2);
    ComboSelect(window, rightId, selection + 1);
}

/// Another device starts again at its first two channels.
void OnAudioDevice(HWND window, int id, HeapString& name, uint32_t& left, uint32_t& right)
{
    // Repopulating rebuilds both device lists, the channel lists and the sample rates from the
    // updated settings, so the rate list matches the new device pair.
    name = GetComboItemText(window, id);
    left = 1;
    right = 2;
    PopulateAudioDeviceControls(window);
}

/// The port switches at once.
void OnMidiPort(HWND window, int id, ChannelDirection direction, HeapString& name)
{
    name = GetComboItemText(window, id);
    const HeapString chosen = name; // the host may rename it "off"
    gStandaloneHost->SelectMidiPort(direction, chosen.Get());
}

void OnCommand(HWND window, int id, WORD code)
{
    StandaloneHost& host = *gStandaloneHost;
    StandaloneSettings& settings = host.GetSettings();
    // OK, Cancel, Apply and the right channel lists are handled for every notification code; all
    // other controls act only on CBN_SELCHANGE.
    switch (id)
    {
    case IDOK:
        OnOk(window);
        return;
    case IDCANCEL:
        OnCancel(window);
        return;
    case IDC_APPLY:
        ApplyAudio(window);
        return;
    case IDC_AUDIO_IN_RIGHT:
        OnRightChannel(window, id, code, settings.audioInputRight);
        return;
    case IDC_AUDIO_OUT_RIGHT:
        OnRightChannel(window, id, code, settings.audioOutputRight);
        return;
    default:
        break;
    }
    // Other notifications, such as focus changes or the list dropping down, are ignored.
    if (code != CBN_SELCHANGE)
        return;
    const int selection = ComboSelection(window, id);
    switch (id)
    {
    case IDC_AUDIO_IN_DEVICE:
        OnAudioDevice(window,
                      id,
                      settings.audioInputDevice,
                      settings.audioInputLeft,
                      settings.audioInputRight);
        break;
    case IDC_AUDIO_OUT_DEVICE:
        OnAudioDevice(window,
                      id,
                      settings.audioOutputDevice,
                      settings.audioOutputLeft,
                      settings.audioOutputRight);
        break;
    case IDC_BUFFER_SIZE:
        if (selection >= 0)
            settings.bufferSize =
                static_cast<uint32_t>(std::atoi(GetComboItemText(window, id).Get()));
        break;
    case IDC_SAMPLE_RATE:
        if (selection >= 0)
            settings.sampleRate =
                static_cast<uint32_t>(Combo(window, id, CB_GETITEMDATA, selection));
        break;
    case IDC_AUDIO_IN_LEFT:
        OnLeftChannel(window,
                      IDC_AUDIO_IN_RIGHT,
                      selection,
                      settings.audioInputLeft,
                      settings.audioInputRight);
        break;
    case IDC_AUDIO_OUT_LEFT:
        OnLeftChannel(window,
                      IDC_AUDIO_OUT_RIGHT,
                      selection,
                      settings.audioOutputLeft,
                      settings.audioOutputRight);
        break;
    case IDC_MIDI_IN_DEVICE:
        OnMidiPort(window, id, kInput, settings.midiInputDevice);
        break;
    case IDC_MIDI_OUT_DEVICE:
        OnMidiPort(window, id, kOutput, settings.midiOutputDevice);
        break;
    case IDC_MIDI_IN_CHANNEL:
        if (selection >= 0)
            settings.midiInputChannel = static_cast<uint32_t>(selection);
        break;
    case IDC_MIDI_OUT_CHANNEL:
        if (selection >= 0)
            settings.midiOutputChannel = static_cast<uint32_t>(selection);
        break;
    default:
        break; // the driver list holds one entry; the Config... button is disabled
    }
}

} // namespace

INT_PTR RunPreferencesDialog(HWND owner)
{
    // Without a host the dialog is not shown and the result is cancel.
    if (!gStandaloneHost)
        return IDCANCEL;
    PreferencesSession session;
    // Falls back to the executable's module when no module instance is set.
    auto* instance = static_cast<HINSTANCE>(canvas::platform::GetModuleInstance());
    const INT_PTR result = DialogBoxParamA(instance ? instance : GetModuleHandleA(nullptr),
                                           MAKEINTRESOURCEA(IDD_PREFERENCES),
                                           owner,
                                           &PreferencesDialogProc,
                                           reinterpret_cast<LPARAM>(&session));
    // Any other result, including -1 when the dialog cannot be created, is reported as IDCANCEL.
    return result == IDOK ? IDOK : IDCANCEL;
}

INT_PTR CALLBACK PreferencesDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!gStandaloneHost)
    {
        // Without a host the dialog closes at once, and every message gets default handling.
        if (message == WM_INITDIALOG)
            EndDialog(window, IDCANCEL);
        return FALSE;
    }
    switch (message)
    {
    case WM_INITDIALOG:
        OnInitDialog(window, reinterpret_cast<PreferencesSession*>(lParam));
        // TRUE lets the system give the default control focus.
        return TRUE;
    case WM_COMMAND:
        OnCommand(window, LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    default:
        return FALSE;
    }
}

void PopulateAudioControls(HWND window)
{
    PopulateAudioDeviceControls(window);
    Combo(window, IDC_BUFFER_SIZE, CB_RESETCONTENT);
    // Selection is by the number's text, so a bufferSize missing from the choices leaves the list
    // unselected.
    for (const char* size : kBufferSizeChoices)
        ComboAdd(window, IDC_BUFFER_SIZE, size);
    ComboSelectNumber(window, IDC_BUFFER_SIZE, gStandaloneHost->GetSettings().bufferSize);
}

void PopulateAudioDeviceControls(HWND window)
{
    // The driver configuration button is always disabled here, and the input device list is always
    // enabled.
    EnableWindow(GetDlgItem(window, IDC_DRIVER_CONFIG), FALSE);
    EnableWindow(GetDlgItem(window, IDC_AUDIO_IN_DEVICE), TRUE);
    const StandaloneSettings& settings = gStandaloneHost->GetSettings();
    const AudioDeviceInfo* input =
        FillDeviceList(window, IDC_AUDIO_IN_DEVICE, kInput, settings.audioInputDevice.Get());
    const AudioDeviceInfo* output =
        FillDeviceList(window, IDC_AUDIO_OUT_DEVICE, kOutput, settings.audioOutputDevice.Get());
    // Stands in for a missing device; its channel counts decide what the channel lists hold.
    const AudioDeviceInfo none;
    FillInputChannelLists(window, input ? *input : none);
    FillOutputChannelLists(window, output ? *output : none);
    FillSampleRateList(window, input, output);
}

void FillInputChannelLists(HWND window, const AudioDeviceInfo& input)
{
    const StandaloneSettings& settings = gStandaloneHost->GetSettings();
    FillChannelPair(window,
                    IDC_AUDIO_IN_LEFT,
                    IDC_AUDIO_IN_RIGHT,
                    input.mInputChannels,
                    settings.audioInputLeft,
                    settings.audioInputRight);
}

void FillOutputChannelLists(HWND window, const AudioDeviceInfo& output)
{
    const StandaloneSettings& settings = gStandaloneHost->GetSettings();
    FillChannelPair(window,
                    IDC_AUDIO_OUT_LEFT,
                    IDC_AUDIO_OUT_RIGHT,
                    output.mOutputChannels,
                    settings.audioOutputLeft,
                    settings.audioOutputRight);
}

void FillSampleRateList(HWND window, const AudioDeviceInfo* input, const AudioDeviceInfo* output)
{
    Combo(window, IDC_SAMPLE_RATE, CB_RESETCONTENT);
    // With both devices, the rates are the input's that the output also lists, in input order,
    // e.g. input 44100, 48000, 96000 and output 48000, 96000 give 48000, 96000; one device gives
    // all its rates; none gives an empty list.
    const AudioDeviceInfo* first = input ? input : output;
    const AudioDeviceInfo* second = input ? output : nullptr;
    for (int i = 0; first && i < first->mNumSampleRates; ++i)
    {
        const uint32_t rate = first->mSampleRates[i];
        // Starts true when there is no second device, so every rate of the first one is kept.
        bool shared = !second;
        for (int k = 0; second && k < second->mNumSampleRates && !shared; ++k)
            shared = second->mSampleRates[k] == rate;
        if (!shared)
            continue;
        ComboAddNumber(window, IDC_SAMPLE_RATE, static_cast<int>(rate));
        // Treats the new item as the last one and stores the numeric rate as its item data, so
        // reading a selection needs no parsing.
        const int item = static_cast<int>(Combo(window, IDC_SAMPLE_RATE, CB_GETCOUNT)) - 1;
        Combo(window, IDC_SAMPLE_RATE, CB_SETITEMDATA, item, rate);
    }
    // Leaves no selection when the saved rate is not among the shared rates.
    ComboSelectNumber(window, IDC_SAMPLE_RATE, gStandaloneHost->GetSettings().sampleRate);
}

bool PopulateMidiControls(HWND window)
{
    StandaloneHost& host = *gStandaloneHost;
    // Without both MIDI objects the MIDI lists are left unfilled and false is returned;
    // OnInitDialog does not use the result.
    if (!host.GetMidiInput() || !host.GetMidiOutput())
        return false;
    StandaloneSettings& settings = host.GetSettings();
    FillMidiPortList(window, IDC_MIDI_IN_DEVICE, kInput, settings.midiInputDevice);
    FillMidiPortList(window, IDC_MIDI_OUT_DEVICE, kOutput, settings.midiOutputDevice);
    FillMidiChannelList(window, IDC_MIDI_IN_CHANNEL, settings.midiInputChannel);
    FillMidiChannelList(window, IDC_MIDI_OUT_CHANNEL, settings.midiOutputChannel);
    return true;
}

HeapString GetComboItemText(HWND window, int controlId)
{
    // Gives empty text when nothing is selected.
    return ComboItemText(window, controlId, ComboSelection(window, controlId));
}

} // namespace plugkit::app
