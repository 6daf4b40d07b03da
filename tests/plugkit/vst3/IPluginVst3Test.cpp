// IPluginVst3 in-process, under a small plug-in of its own: what the product module cannot
// show through its bundle (groups as units, MIDI controller parameters, latency changes
// outside the host's set-up calls, controller objects following presets, channel context).
#include "plugkit/vst3/IPluginVst3.h"

#include "plugkit/IStateChunk.h"
#include "plugkit/vst3/Vst3Module.h"
#include "tests/support/AllocationGuard.h"
#include "tests/vst3host/Vst3Host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace lumenfall::test
{
namespace
{

// A test plug-in with three parameters in two groups, two presets and two channel layouts; it
// overrides activation to apply a latency the test chooses, and records what reaches the editor.
class FakePlugin final : public plugkit::IPluginVst3
{
public:
    // With midiIn set, the adapter reports 130 more parameters than without, as the controller and
    // memory tests below expect.
    static plugkit::PluginConfig Config(bool midiIn)
    {
        plugkit::PluginConfig c;
        c.mNParams = 3;
        c.mNPresets = 2;
        c.mChannelIO = "1-1 2-2";
        c.mPluginName = "Fake";
        c.mMidiIn = midiIn;
        return c;
    }

    explicit FakePlugin(bool midiIn = false)
        : IPluginVst3(Config(midiIn))
    {
        // Gain and Trim share the group "Levels", which the adapter turns into unit 1; Mode has no
        // group and stays in the root unit. Gain spans 72 dB, so 6 dB normalizes to (6 + 60) / 72
        // = 66/72.
        GetParam(0)->InitDouble("Gain", 0.0, -60.0, 12.0, 0.1, "dB", 0, "Levels");
        GetParam(1)->InitDouble("Trim", 0.0, -12.0, 12.0, 0.1, "dB", 0, "Levels");
        // Three entries give a list parameter with two steps; the third name is not ASCII, so the
        // display-text round trip must convert it.
        GetParam(2)->InitEnum("Mode", 0, {"A", "B", "\xC3\x87"}); // "Ç" in UTF-8
        // Each preset chunk holds three doubles in parameter order: gain, trim, mode. Mode 2.0 is
        // the third entry, normalized 1.0. The negative gain is "Quiet" at index 0 and the
        // positive one is "Loud" at index 1.
        for (double gain : {-6.0, 6.0})
        {
            plugkit::IStateChunk chunk;
            chunk.PutDouble(gain);
            chunk.PutDouble(0.0);
            chunk.PutDouble(2.0);
            MakePresetFromChunk(gain < 0 ? "Quiet" : "Loud", chunk);
        }
    }

    // The latency changes inside the host's setActive call, which the latency test expects to
    // cause no restart.
    void OnActivate(bool active) override
    {
        if (active)
            SetLatency(mLatencyOnActivate);
    }
    // Plain values are recorded as -1 so that only normalized sends show up in mEditorValue. The
    // base call still runs so the adapter's own handling is unchanged.
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override
    {
        mEditorValue = normalized ? value : -1.0;
        IPluginVst3::SendParameterValueFromDelegate(paramIdx, value, normalized);
    }

    // Applied on each activation; 0 leaves the latency at zero.
    int mLatencyOnActivate = 0;
    double mEditorValue = -1.0; ///< the last normalized value sent to the editor
};

// Sets up one plug-in against a fake host and component handler. The destructor body releases the
// plug-in before the members are destroyed, so host and handler outlive every call the plug-in
// makes during terminate and release.
struct Instance
{
    // The host name decides which host the plug-in identifies; the default is identified as
    // kHostReaper.
    explicit Instance(bool midiIn = false, std::u16string hostName = u"REAPER")
        : host(std::move(hostName))
        , plugin(new FakePlugin(midiIn))
    {
        EXPECT_EQ(plugin->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
        EXPECT_EQ(plugin->setComponentHandler(&handler), kResultOk);
    }
    // Reverses the set-up: the handler is detached first, so terminate reports nothing to a
    // handler that is going away.
    ~Instance()
    {
        plugin->setComponentHandler(nullptr);
        plugin->terminate();
        plugin->release();
    }
    HostApplication host;
    ComponentHandler handler;
    FakePlugin* plugin;
};

// The second round runs after terminate and initialize, so identical results show the units and
// parameters are rebuilt, not appended a second time.
TEST(Vst3Adapter, GroupsBecomeUnitsRebuiltOnEveryInitialize)
{
    Instance i;
    for (int round = 0; round < 2; ++round)
    {
        // Two units: the root and "Levels".
        EXPECT_EQ(i.plugin->getUnitCount(), 2);
        UnitInfo unit;
        ASSERT_EQ(i.plugin->getUnitInfo(1, unit), kResultTrue);
        EXPECT_EQ(NarrowAscii(unit.name), "Levels");
        EXPECT_EQ(unit.id, 1);
        EXPECT_EQ(unit.parentUnitId, kRootUnitId);
        // The adapter reports four parameters for the plug-in's three. The loop checks indices 1
        // and 2 in unit 1 and index 3 in the root; index 0 is not checked here.
        ASSERT_EQ(i.plugin->getParameterCount(), 4);
        ParameterInfo info;
        for (const auto& [index, unitId] : {std::pair{1, 1}, {2, 1}, {3, kRootUnitId}})
        {
            ASSERT_EQ(i.plugin->getParameterInfo(index, info), kResultTrue);
            EXPECT_EQ(info.unitId, unitId) << index;
        }
        // info still holds index 3 (Mode): three entries give a step count of 2.
        EXPECT_EQ(info.stepCount, 2);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
        // Re-initializing before the next round is what the round's checks exercise.
        ASSERT_EQ(i.plugin->terminate(), kResultOk);
        ASSERT_EQ(i.plugin->initialize(static_cast<IHostApplication*>(&i.host)), kResultOk);
        ASSERT_EQ(i.plugin->setComponentHandler(&i.handler), kResultOk);
    }
    EXPECT_EQ(i.plugin->GetHost(), plugkit::kHostReaper);
    // The host's name is asked once over two initialize calls.
    EXPECT_EQ(i.host.mNameQueries, 1); // identified once, not again on re-initialize
}

TEST(Vst3Adapter, TextsCrossTheBoundaryBetweenUtf8AndUtf16)
{
    // Whole characters only, within 127 units; malformed input becomes U+FFFD.
    const struct
    {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"Hall", u"Hall"},
        {"\xC3\x87"
         "a \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         u"\u00C7a \u20AC \U0001F3B5"},
        {std::string(126, 'x') + "\xF0\x9F\x8E\xB5", std::u16string(126, u'x')},
        {std::string(200, 'y'), std::u16string(127, u'y')},
        {"a\xFF"
         "b\xC3",
         u"a\uFFFDb\uFFFD"},
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"}, // an encoded surrogate is no character
    };
    // Worked cases: "Hall" and the mixed text convert unit for unit, and the 4-byte character
    // becomes a surrogate pair. 126 'x' plus a pair would need 128 units, so the whole character
    // is dropped. 200 'y' stop at 127. 0xFF and the truncated lead byte 0xC3 each become one
    // U+FFFD. The three bytes of an encoded surrogate become three.
    for (const auto& c : cases)
    {
        // String128 holds 128 units, which leaves 127 for text after the terminator.
        String128 wide;
        plugkit::WidenToString128(c.utf8.c_str(), wide);
        EXPECT_EQ(FromString128(wide), c.utf16) << c.utf8;
    }
    // Back to UTF-8, bounded by units and by bytes; a lone surrogate becomes U+FFFD.
    const TChar music[] = {u'A', 0xD83C, 0xDFB5, 0xD800, u'B', 0};
    char out[16];
    // The unit bound of 16 lies past the terminator, so conversion stops at the terminator. The
    // lone 0xD800 becomes the three bytes EF BF BD, giving 9 bytes in all.
    plugkit::NarrowFromUtf16(music, 16, out, sizeof(out));
    EXPECT_STREQ(out,
                 "A\xF0\x9F\x8E\xB5\xEF\xBF\xBD"
                 "B");
    // With 5 bytes, 'A' and the terminator leave 3. The conversion stops at the first character
    // that does not fit, so the replacement character after it is not written even though it would
    // fit.
    plugkit::NarrowFromUtf16(music, 16, out, 5);
    EXPECT_STREQ(out, "A"); // the 4-byte character does not fit in 4 bytes after "A"
    // With a bound of 2 units, only 'A' and the high surrogate are read; its low half lies beyond
    // the bound, so it counts as lone.
    plugkit::NarrowFromUtf16(music, 2, out, sizeof(out));
    EXPECT_STREQ(out, "A\xEF\xBF\xBD"); // the pair is cut by the unit bound

    // Display texts reach the host and come back.
    Instance i;
    String128 text;
    // Normalized 1.0 on a three-entry list is index 2, the non-ASCII name; parsing that text back
    // gives 1.0 again.
    ASSERT_EQ(i.plugin->getParamStringByValue(2, 1.0, text), kResultOk);
    EXPECT_EQ(FromString128(text), u"\u00C7");
    ParamValue normalized = 0.0;
    ASSERT_EQ(i.plugin->getParamValueByString(2, text, normalized), kResultOk);
    EXPECT_EQ(normalized, 1.0);
}

TEST(Vst3Adapter, SdkTypeQueriesKnowTheClassesAndTheirBases)
{
    Instance i;
    // ID 65536 is the adapter's bypass parameter, as the class names in the cases show.
    Steinberg::FObject* bypass = i.plugin->getParameterObject(65536);
    Steinberg::FObject* gain = i.plugin->getParameterObject(0);
    ASSERT_NE(bypass, nullptr);
    ASSERT_NE(gain, nullptr);
    // Each list runs from the most derived class to FObject; isA must give the first entry, and
    // isTypeOf must accept every entry.
    const std::pair<Steinberg::FObject*, std::vector<const char*>> cases[] = {
        {i.plugin,
         {"IPluginVst3",
          "SingleComponentEffect",
          "EditControllerEx1",
          "EditController",
          "ComponentBase",
          "FObject"}},
        {bypass, {"IPluginVst3BypassParameter", "StringListParameter", "Parameter", "FObject"}},
        {gain, {"IPluginVst3Parameter", "Parameter", "FObject"}},
    };
    for (const auto& [object, names] : cases)
    {
        EXPECT_STREQ(object->isA(), names.front());
        for (const char* name : names)
            EXPECT_TRUE(object->isTypeOf(name)) << names.front() << " is a " << name;
    }
    // An ordinary parameter must not claim the string-list base that the bypass parameter has.
    EXPECT_FALSE(gain->isTypeOf("StringListParameter"));
}

TEST(Vst3Adapter, LatencyRestartsOnlyForChangesOutsideTheHostsSetUpCalls)
{
    Instance i;
    // The value takes effect in OnActivate, that is, during setActive below.
    i.plugin->mLatencyOnActivate = 64;
    ProcessSetup setup{kRealtime, kSample32, 256, 48000.0};
    ASSERT_EQ(i.plugin->setupProcessing(setup), kResultOk);
    ASSERT_EQ(i.plugin->setActive(true), kResultOk);
    EXPECT_EQ(i.plugin->getLatencySamples(), 64u); // the host reads it after setActive
    i.plugin->SetLatency(64);
    // Both the change inside setActive and setting the same 64 again leave the restart count at 0;
    // only the change from 64 to 128 counts.
    EXPECT_EQ(i.handler.RestartCount(kLatencyChanged), 0);
    i.plugin->SetLatency(128);
    EXPECT_EQ(i.handler.RestartCount(kLatencyChanged), 1);
    ASSERT_EQ(i.plugin->setActive(false), kResultOk);
}

// The plug-in's MIDI output (a list for the adapter's own process call): every message is taken
// or, once the list is full, dropped, on the audio thread without allocating; a processing
// set-up for longer blocks makes room for more.
TEST(Vst3Adapter, MidiOutputIsTakenOrDroppedWithoutAllocating)
{
    Instance i;
    // A set-up for 4096-sample blocks must make room for more messages than one for 64, and
    // without allocating during the sends.
    for (int32 block : {64, 4096})
    {
        ProcessSetup setup{kRealtime, kSample32, block, 48000.0};
        ASSERT_EQ(i.plugin->setupProcessing(setup), kResultOk);
        // Counts allocations made while the guard is in scope; the sends below must make none.
        AllocationGuard guard;
        // Falling offsets: each message goes before all the others.
        for (int n = 5000; n > 0; --n)
            EXPECT_TRUE(i.plugin->SendMidiMsg(plugkit::MidiMessage{n, 0x90, 60, 100}));
        // SendMidiMsg returned true for each of the 5000 messages, whether the list kept it or
        // dropped it.
        EXPECT_EQ(guard.Count(), 0u) << block;
    }
}

TEST(Vst3Adapter, ControllerObjectsFollowEditsPresetsAndSendsFromTheEditor)
{
    Instance i;
    // Begin, perform and end reach the handler as three events, with the perform at index 1.
    i.plugin->BeginInformHostOfParamChange(0);
    i.plugin->InformHostOfParamChange(0, 0.75);
    i.plugin->EndInformHostOfParamChange(0);
    ASSERT_EQ(i.handler.mEvents.size(), 3u);
    EXPECT_EQ(i.handler.mEvents[1].kind, HostEvent::kPerform);
    EXPECT_EQ(i.handler.mEvents[1].value, 0.75);
    EXPECT_EQ(i.plugin->getParamNormalized(0), 0.75);

    // Preset 1 gives gain 6 dB, normalized 66/72, and mode index 2, normalized 1.0, in the
    // controller objects as well as the parameters.
    ASSERT_TRUE(i.plugin->RestorePreset(1)); // "Loud": gain 6 dB, mode C
    EXPECT_NEAR(i.plugin->getParamNormalized(0), 66.0 / 72.0, 1e-9);
    EXPECT_EQ(i.plugin->getParamNormalized(2), 1.0);

    i.handler.mEvents.clear();
    // Five events: group start and finish around three others.
    i.plugin->InformHostOfAllParams();
    ASSERT_EQ(i.handler.mEvents.size(), 5u);
    EXPECT_EQ(i.handler.mEvents.front().kind, HostEvent::kGroupStart);
    EXPECT_EQ(i.handler.mEvents.back().kind, HostEvent::kGroupFinish);

    // A change of parameter details must reach the host as exactly one kParamTitlesChanged
    // restart.
    i.plugin->InformHostOfParamDetailsChange();
    EXPECT_EQ(i.handler.RestartCount(kParamTitlesChanged), 1);

    // The host's own values: held in [0, 1] for the parameter, its controller object and the
    // editor alike.
    ASSERT_EQ(i.plugin->setParamNormalized(1, 1.5), kResultOk);
    // 1.5 is held at 1.0, which Trim maps to its maximum of 12 dB.
    EXPECT_EQ(i.plugin->getParamNormalized(1), 1.0);
    EXPECT_EQ(i.plugin->GetParam(1)->Value(), 12.0);
    EXPECT_EQ(i.plugin->mEditorValue, 1.0);

    String128 name;
    // 65537 is the program list; index 1 is "Loud", and index 2 is past the two presets, so the
    // call fails.
    EXPECT_EQ(i.plugin->getProgramName(65537, 1, name), kResultOk);
    EXPECT_EQ(NarrowAscii(name), "Loud");
    EXPECT_EQ(i.plugin->getProgramName(65537, 2, name), kResultFalse);
}

TEST(Vst3Adapter, FrameworkStateMovesIntoAFreshInstanceAndItsController)
{
    Instance a;
    // Mode at 0.5 is index 1 of 3.
    ASSERT_EQ(a.plugin->setParamNormalized(0, 0.75), kResultOk);
    ASSERT_EQ(a.plugin->setParamNormalized(2, 0.5), kResultOk);
    MemoryStream saved;
    // mChunk limits each read or write to that many bytes.
    saved.mChunk = 5; // the writer must loop
    ASSERT_EQ(a.plugin->getState(&saved), kResultOk);
    // One double per plug-in parameter: 24 bytes, written in five calls of at most 5 bytes.
    EXPECT_EQ(saved.mBytes.size(), 3 * sizeof(double));

    Instance b;
    // Read back in pieces of at most 7 bytes: 7, 7, 7 and 3.
    MemoryStream chunked(saved.mBytes);
    chunked.mChunk = 7;
    ASSERT_EQ(b.plugin->setState(&chunked), kResultOk);
    EXPECT_DOUBLE_EQ(b.plugin->GetParam(0)->GetNormalized(), 0.75);
    // setState must update the controller objects too, not only the parameters.
    EXPECT_DOUBLE_EQ(b.plugin->getParamNormalized(0), 0.75); // the controller follows
    EXPECT_DOUBLE_EQ(b.plugin->getParamNormalized(2), 0.5);

    MemoryStream failing(saved.mBytes);
    // The stream is set to fail after one call; a partial state must give kResultFalse.
    failing.mFailAfter = 1;
    failing.mChunk = 7;
    EXPECT_EQ(b.plugin->setState(&failing), kResultFalse);
    MemoryStream empty;
    // A stream with no bytes and a null stream, in either direction, give kResultFalse.
    EXPECT_EQ(b.plugin->setState(&empty), kResultFalse);
    EXPECT_EQ(b.plugin->setState(nullptr), kResultFalse);
    EXPECT_EQ(b.plugin->getState(nullptr), kResultFalse);
}

TEST(Vst3Adapter, InitializeWithExhaustedMemoryFailsOrSucceedsAndNothingLeaksOrThrows)
{
    // Each allocation of initialize in turn is the first to fail; the MIDI variant adds the
    // controller units and parameters. Leaks would show under LeakSanitizer.
    for (const bool midiIn : {false, true})
    {
        bool initialized = false;
        // allowed rises from 0 until initialize succeeds. The bound keeps the loop finite if
        // initialize were never to succeed.
        for (std::size_t allowed = 0; allowed < 100000 && !initialized; ++allowed)
        {
            HostApplication host(u"REAPER");
            auto* plugin = new FakePlugin(midiIn);
            tresult result = kResultFalse;
            {
                // The limit covers only initialize: construction, terminate and release run with
                // memory available.
                AllocationFailure failure(allowed);
                result = plugin->initialize(static_cast<IHostApplication*>(&host));
            }
            // Any other result, or an exception escaping, fails the test.
            ASSERT_TRUE(result == kResultOk || result == kResultFalse) << allowed;
            initialized = result == kResultOk;
            if (initialized)
            {
                // 130 more parameters with MIDI input, the same count the controller test expects.
                EXPECT_EQ(plugin->getParameterCount(), midiIn ? 4 + 130 : 4);
            }
            // Runs after a failed initialize too, so whatever initialize had built must be freed
            // here.
            plugin->terminate();
            plugin->release();
        }
        EXPECT_TRUE(initialized) << midiIn;
    }

    // Arrangement and set-up short of memory: each may fail, and the next block still runs.
    for (std::size_t allowed = 0; allowed < 64; ++allowed)
    {
        // Each round starts fresh; the results of the three limited calls are ignored, since any
        // of them may fail.
        Instance i;
        SpeakerArrangement mono = SpeakerArr::kMono;
        ProcessSetup setup{kRealtime, kSample32, 4096, 48000.0};
        {
            AllocationFailure failure(allowed);
            i.plugin->setBusArrangements(&mono, 1, &mono, 1);
            i.plugin->activateBus(kAudio, kOutput, 0, true);
            i.plugin->setupProcessing(setup);
        }
        // Activation and a 64-sample block must succeed whichever of the calls above ran short of
        // memory.
        ASSERT_EQ(i.plugin->setActive(true), kResultOk);
        float x[64] = {};
        float y[64] = {};
        float* in[] = {x};
        float* out[] = {y};
        EXPECT_EQ(ProcessOneBus32(i.plugin, in, 1, out, 1, 64), kResultOk) << allowed;
        i.plugin->setActive(false);
    }
}

TEST(Vst3Adapter, MidiControllersMapOnlyWhenDeclared)
{
    Instance i(true);
    // Controller tags run from 65538: controller n is 65538 + n, so controller 7 (volume) is 65545
    // and 129, pitch bend, is 65667.
    EXPECT_EQ(i.plugin->getParameterCount(), 4 + 130);
    ParamID id = 0;
    ASSERT_EQ(i.plugin->getMidiControllerAssignment(0, 0, 7, id), kResultOk);
    EXPECT_EQ(id, 65545u);
    ParameterInfo info;
    ASSERT_EQ(i.plugin->getParameterInfoByTag(65545, info), kResultTrue);
    EXPECT_EQ(NarrowAscii(info.title), "MainVolume");
    ASSERT_EQ(i.plugin->getParameterInfoByTag(65538 + 3, info), kResultTrue);
    EXPECT_EQ(NarrowAscii(info.title), "Contr. 3");
    // The exact comparison (tolerance 0) requires the default to be 0.5 exactly.
    EXPECT_NEAR(i.plugin->getParamNormalized(65538 + 129), 0.5, 0); // pitch bend centred
    // The SDK's plain parameters take any number: the answer is held in [0, 1], and the host's
    // text is read only up to 127 units.
    std::vector<TChar> text(200, static_cast<TChar>('5'));
    ParamValue normalized = 0.0;
    ASSERT_EQ(i.plugin->getParamValueByString(65545, text.data(), normalized), kResultTrue);
    EXPECT_EQ(normalized, 1.0);
    // Refused: event bus 1, channel 1, controller 130 past the last one, and -1.
    for (const auto& [bus, channel, cc] : {std::tuple{1, 0, 7}, {0, 1, 7}, {0, 0, 130}, {0, 0, -1}})
        EXPECT_EQ(i.plugin->getMidiControllerAssignment(
                      bus, static_cast<int16>(channel), static_cast<CtrlNumber>(cc), id),
                  kResultFalse);
    // MIDI input gives the plug-in one event input bus.
    EXPECT_EQ(i.plugin->getBusCount(kEvent, kInput), 1);
}

TEST(Vst3Adapter, ChannelContextKeepsWhatTheHostLeavesOut)
{
    Instance i;
    AttributeList first;
    // The low three bytes give red 0x33, green 0x66 and blue 0x99; the top byte is in none of
    // them.
    first.mInts["channel color"] = 0xFF336699;
    first.mInts["channel index"] = 4;
    first.SetText("channel name", u"Gr\u00FC\u00DFe \U0001F3B5");
    ASSERT_EQ(i.plugin->setChannelContextInfos(&first), kResultOk);
    AttributeList second;
    second.mInts["channel index"] = 5;
    // The second call gives only an index, so the colour and name from the first call must remain.
    ASSERT_EQ(i.plugin->setChannelContextInfos(&second), kResultOk);

    int r = 0, g = 0, b = 0;
    i.plugin->GetTrackColor(r, g, b);
    EXPECT_EQ(r, 0x33);
    EXPECT_EQ(g, 0x66);
    EXPECT_EQ(b, 0x99);
    EXPECT_EQ(i.plugin->GetTrackIndex(), 5);
    plugkit::HeapString name;
    // The UTF-16 name comes back as UTF-8: ü and ß take two bytes each, the note four.
    i.plugin->GetTrackName(name);
    EXPECT_STREQ(name.Get(),
                 "Gr\xC3\xBC\xC3\x9F"
                 "e \xF0\x9F\x8E\xB5");
}

TEST(Vst3Adapter, ArrangementsUnderArdourAndMixbusAcceptedAsGivenAndRenderedClamped)
{
    SpeakerArrangement mono = SpeakerArr::kMono;
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    SpeakerArrangement surround = SpeakerArr::k51;
    SpeakerArrangement leftLfe = kSpeakerL | kSpeakerLfe;
    // Mixbus and Ardour get kResultOk for every arrangement offered, including null arrays; Bitwig
    // Studio gets a refusal for each one.
    for (const auto& [name, anyAccepted] :
         {std::pair{u"Mixbus 9", true}, {u"Ardour 8.1", true}, {u"Bitwig Studio", false}})
    {
        Instance i(false, name);
        // Whatever the result, the output bus must report the arrangement it had before.
        SpeakerArrangement before = 0;
        ASSERT_EQ(i.plugin->getBusArrangement(kOutput, 0, before), kResultTrue);
        EXPECT_EQ(i.plugin->setBusArrangements(&mono, 1, &stereo, 1) == kResultOk, anyAccepted);
        EXPECT_EQ(i.plugin->setBusArrangements(&leftLfe, 1, &stereo, 1) == kResultOk, anyAccepted);
        EXPECT_EQ(i.plugin->setBusArrangements(&surround, 1, &surround, 1) == kResultOk,
                  anyAccepted);
        EXPECT_EQ(i.plugin->setBusArrangements(nullptr, 3, nullptr, 0) == kResultOk, anyAccepted);
        SpeakerArrangement after = 0;
        ASSERT_EQ(i.plugin->getBusArrangement(kOutput, 0, after), kResultTrue);
        EXPECT_EQ(after, before) << "the buses stay as declared";
        if (!anyAccepted)
            continue;

        // A block of the host's six channels: the plug-in's two pass through, the rest are
        // silence, and nothing is read or written past the host's buffers.
        ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
        ASSERT_EQ(i.plugin->setupProcessing(setup), kResultOk);
        ASSERT_EQ(i.plugin->activateBus(kAudio, kOutput, 0, true), kResultTrue);
        ASSERT_EQ(i.plugin->setActive(true), kResultOk);
        // Every input sample is 0.5 except sample 0, which is c + 1, so each output can be traced
        // to its input. Outputs start at 9 so that an untouched channel shows.
        std::vector<std::vector<float>> x(6, std::vector<float>(64, 0.5f));
        std::vector<std::vector<float>> y(6, std::vector<float>(64, 9.f));
        float* in[6];
        float* out[6];
        for (int c = 0; c < 6; ++c)
        {
            x[c][0] = static_cast<float>(c + 1);
            in[c] = x[c].data();
            out[c] = y[c].data();
        }
        ASSERT_EQ(ProcessOneBus32(i.plugin, in, 6, out, 6, 64), kResultOk);
        // Channels 0 and 1 pass through as 1 and 2; channels 2 to 5 must be overwritten with
        // silence, not left at 9.
        EXPECT_EQ(y[0][0], 1.f);
        EXPECT_EQ(y[1][0], 2.f);
        for (int c = 2; c < 6; ++c)
            EXPECT_EQ(y[c][0], 0.f) << c;
        i.plugin->setActive(false);
    }
}

TEST(Vst3Adapter, DefaultProcessAppliesQueuesAndPassesThroughWhileBypassed)
{
    Instance i;
    ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
    ASSERT_EQ(i.plugin->setupProcessing(setup), kResultOk);
    ASSERT_EQ(i.plugin->activateBus(kAudio, kOutput, 0, true), kResultTrue);
    ASSERT_EQ(i.plugin->setActive(true), kResultOk);
    // Eight samples, within the 64 of the set-up.
    float inL[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float inR[8] = {-1, -2, -3, -4, -5, -6, -7, -8};
    float outL[8] = {};
    float outR[8] = {};
    float* in[] = {inL, inR};
    float* out[] = {outL, outR};
    AudioBusBuffers inBus;
    inBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    AudioBusBuffers outBus;
    outBus.numChannels = 2;
    outBus.channelBuffers32 = out;
    ParameterChanges changes;
    // Parameter 0 has two points in the same queue; the later one at offset 5 sets 0.5.
    changes.Add(0, 0, 0.25);
    changes.Add(0, 5, 0.5); // the last point wins
    // The bypass parameter at 1.0 switches bypass on within the same block.
    changes.Add(65536, 0, 1.0);
    ProcessData data;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 8;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &changes;
    ASSERT_EQ(i.plugin->process(data), kResultOk);
    EXPECT_TRUE(i.plugin->GetBypassed());
    EXPECT_DOUBLE_EQ(i.plugin->GetParam(0)->GetNormalized(), 0.5);
    // While bypassed, the default processing copies each input channel to its output unchanged.
    EXPECT_EQ(std::memcmp(inL, outL, sizeof(inL)), 0);
    EXPECT_EQ(std::memcmp(inR, outR, sizeof(inR)), 0);
    i.plugin->setActive(false);
}

TEST(Vst3Adapter, TransportFieldsFollowTheirValidityFlags)
{
    Instance i;
    // The offline mode of the set-up shows as GetRenderingOffline below.
    ProcessSetup setup{kOffline, kSample32, 64, 48000.0};
    ASSERT_EQ(i.plugin->setupProcessing(setup), kResultOk);
    ProcessContext context{};
    context.projectTimeSamples = 96000;
    context.tempo = 90.0;
    context.timeSigNumerator = 3;
    context.timeSigDenominator = 8;
    context.projectTimeMusic = 7.5;
    context.barPositionMusic = 6.0;
    context.cycleStartMusic = 2.0;
    context.cycleEndMusic = 10.0;
    ProcessData data;
    data.symbolicSampleSize = kSample32;
    // Sets the flags and, optionally, drops the context, then lets the adapter read the block and
    // returns the resulting transport.
    auto read = [&](uint32 state, bool withContext = true)
    {
        context.state = state;
        data.processContext = withContext ? &context : nullptr;
        i.plugin->ReadProcessContext(data, setup);
        return i.plugin->GetTransportInfo();
    };

    // No flag: only the sample position, which VST3 always gives, is taken.
    plugkit::TransportInfo t = read(0);
    // A default-constructed TransportInfo holds the values the flagless read must leave.
    const plugkit::TransportInfo defaults;
    EXPECT_EQ(t.mSamplePos, 96000.0);
    EXPECT_EQ(t.mTempo, defaults.mTempo);
    EXPECT_EQ(t.mNumerator, defaults.mNumerator);
    EXPECT_EQ(t.mDenominator, defaults.mDenominator);
    EXPECT_EQ(t.mPPQPos, defaults.mPPQPos);
    EXPECT_EQ(t.mLastBar, defaults.mLastBar);
    EXPECT_EQ(t.mCycleStart, defaults.mCycleStart);
    EXPECT_FALSE(t.mPlaying);
    EXPECT_TRUE(i.plugin->GetRenderingOffline());

    t = read(ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
             ProcessContext::kProjectTimeMusicValid | ProcessContext::kBarPositionValid |
             ProcessContext::kCycleValid | ProcessContext::kPlaying | ProcessContext::kCycleActive);
    EXPECT_EQ(t.mTempo, 90.0);
    EXPECT_EQ(t.mNumerator, 3);
    EXPECT_EQ(t.mDenominator, 8);
    EXPECT_EQ(t.mPPQPos, 7.5);
    EXPECT_EQ(t.mLastBar, 6.0);
    EXPECT_EQ(t.mCycleStart, 2.0);
    EXPECT_EQ(t.mCycleEnd, 10.0);
    EXPECT_TRUE(t.mPlaying);
    EXPECT_TRUE(t.mLooping);

    // A block without a context keeps the last one; a flagged but unusable tempo or time
    // signature keeps the defaults.
    const uint32 all = context.state;
    // With no context, the negative tempo is never seen; the last block's 90 stays.
    context.tempo = -1.0;
    t = read(all, false);
    EXPECT_EQ(t.mTempo, 90.0);
    // Now the context is read with tempo -1 and denominator 0: both are unusable, so tempo and
    // denominator go back to the defaults, not to the previous block's values.
    context.timeSigDenominator = 0;
    t = read(all);
    EXPECT_EQ(t.mTempo, defaults.mTempo);
    EXPECT_EQ(t.mDenominator, defaults.mDenominator);
}

/// "2.2-2": a stereo main input, a stereo side chain; output 0 carries side-chain channel 0,
/// output 1 main channel 0.
class SideChainPlugin final : public plugkit::IPluginVst3
{
public:
    // Main inputs take channels 0 and 1 and the side chain 2 and 3, so inputs[2] is side-chain
    // channel 0.
    static plugkit::PluginConfig Config()
    {
        plugkit::PluginConfig c;
        c.mChannelIO = "2.2-2";
        c.mPluginName = "Keyed";
        return c;
    }
    SideChainPlugin()
        : IPluginVst3(Config())
    {
    }
    void ProcessBlock(float** inputs, float** outputs, int nFrames) override
    {
        for (int s = 0; s < nFrames; ++s)
        {
            outputs[0][s] = inputs[2][s];
            outputs[1][s] = inputs[0][s];
        }
    }
};

TEST(Vst3Adapter, SideChainFeedsItsChannelsOnlyWhileItsBusIsActive)
{
    HostApplication host(u"Test");
    auto* plugin = new SideChainPlugin();
    ASSERT_EQ(plugin->initialize(static_cast<IHostApplication*>(&host)), kResultOk);
    // Two input buses: main and side chain.
    ASSERT_EQ(plugin->getBusCount(kAudio, kInput), 2);
    BusInfo bus;
    ASSERT_EQ(plugin->getBusInfo(kAudio, kInput, 1, bus), kResultTrue);
    // The side chain is an aux bus with no flags, so the default-active flag is not set.
    EXPECT_EQ(bus.busType, kAux);
    EXPECT_EQ(bus.flags, 0);
    // The main buses are activated here; the side chain is toggled in the loop below.
    ASSERT_EQ(plugin->activateBus(kAudio, kInput, 0, true), kResultTrue);
    ASSERT_EQ(plugin->activateBus(kAudio, kOutput, 0, true), kResultTrue);
    // 64-bit: the side chain goes through the framework's scratch buffers.
    ProcessSetup setup{kRealtime, kSample64, 4, 48000.0};
    ASSERT_EQ(plugin->setupProcessing(setup), kResultOk);
    ASSERT_EQ(plugin->setActive(true), kResultOk);

    // Main carries 0.25 and the key 0.5, so each output shows where it came from.
    double main[4] = {0.25, 0.25, 0.25, 0.25};
    double key[4] = {0.5, 0.5, 0.5, 0.5};
    double outL[4] = {}, outR[4] = {};
    double* mainCh[] = {main, main};
    double* keyCh[] = {key, key};
    double* outCh[] = {outL, outR};
    AudioBusBuffers ins[2];
    ins[0].numChannels = 2;
    ins[0].channelBuffers64 = mainCh;
    ins[1].numChannels = 2;
    ins[1].channelBuffers64 = keyCh;
    AudioBusBuffers out;
    out.numChannels = 2;
    out.channelBuffers64 = outCh;
    ProcessData data;
    data.symbolicSampleSize = kSample64;
    data.numSamples = 4;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = ins;
    data.outputs = &out;

    // Off, on, off: the side chain reaches output 0 only while its bus is active and reads as 0
    // otherwise; output 1 carries main channel 0 throughout.
    for (const auto& [active, expected] : {std::pair{false, 0.0}, {true, 0.5}, {false, 0.0}})
    {
        ASSERT_EQ(plugin->activateBus(kAudio, kInput, 1, active), kResultTrue);
        ASSERT_EQ(plugin->process(data), kResultOk);
        EXPECT_EQ(outL[3], expected) << active;
        EXPECT_EQ(outR[3], 0.25) << active;
    }
    plugin->setActive(false);
    plugin->terminate();
    plugin->release();
}

// Counters for the capture-less hooks; they start at 0 for this test, and each hook returns true
// because its count is positive after the increment.
int gInits = 0;
int gExits = 0;

TEST(Vst3Module, LoadCounterRunsItsHooksOnTheFirstLoadAndTheLastUnload)
{
    plugkit::ModuleLoadCounter counter;
    const auto init = [] { return ++gInits > 0; };
    const auto exit = [] { return ++gExits > 0; };
    // Only the first Enter runs init.
    EXPECT_TRUE(counter.Enter(init));
    EXPECT_TRUE(counter.Enter(init));
    // Leave from 2 to 1 does not run exit.
    EXPECT_TRUE(counter.Leave(exit));
    EXPECT_EQ(gExits, 0);
    EXPECT_TRUE(counter.Leave(exit));
    EXPECT_EQ(gInits, 1);
    EXPECT_EQ(gExits, 1);
    // A Leave at count 0 is refused and runs no hook.
    EXPECT_FALSE(counter.Leave(exit)); // unbalanced: refused, the count stays at 0
    EXPECT_EQ(counter.Count(), 0);
    // After the count returns to 0, the next Enter counts as a first load and runs init again.
    EXPECT_TRUE(counter.Enter(init));
    EXPECT_EQ(gInits, 2);
}

} // namespace
} // namespace lumenfall::test
