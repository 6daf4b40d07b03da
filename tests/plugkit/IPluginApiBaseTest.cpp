/*
 * Tests IPluginApiBase: configuration reaching the getters, host identification by name, the path
 * of editor edits to host and plug-in, editor resizing, the timer tick that drains
 * processor-to-editor queues, editor-to-processor queue limits, real-time parameter queuing and
 * state comparison. TestApi overrides the host and plug-in callbacks to append strings to mLog and
 * collects delivered MIDI and SysEx, so tests compare recorded order. It also exposes the
 * processor side of the queues so tests can fill and drain them.
 */
#include "plugkit/IPluginApiBase.h"

#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace plugkit;

namespace
{

// The width limits are given swapped to check that the base sorts each pair.
PluginConfig TestConfig()
{
    PluginConfig c;
    c.mNParams = 2;
    c.mNPresets = 1;
    c.mChannelIO = "1-1 2-2";
    c.mPluginName = "LUMENFALL";
    c.mProductName = "LUMENFALL";
    c.mMakerName = "TESSALINE";
    // 0x010203 is 66051 as a plain number and 10203 in the decimal form: 1 * 10000 + 2 * 100 + 3.
    c.mVersion = 0x010203;
    c.mUniqueId = 0x4C6D666C; // 'Lmfl'
    c.mMakerId = 0x54736C6E;  // 'Tsln'
    c.mHasUI = true;
    c.mEditorWidth = 1100;
    c.mEditorHeight = 760;
    c.mMinWidth = 3300; // given swapped on purpose
    c.mMaxWidth = 366;
    c.mMinHeight = 253;
    c.mMaxHeight = 2280;
    c.mHostResize = true;
    return c;
}

/// Records what the framework tells the host and the editor.
class TestApi : public IPluginApiBase
{
public:
    // Reports the VST3 API and sets up Gain -60..0 and Mix 0..100, the ranges the later normalized
    // values rely on.
    explicit TestApi(const PluginConfig& config = TestConfig())
        : IPluginApiBase(config, kPluginApiVst3)
    {
        GetParam(0)->InitDouble("Gain", 0.0, -60.0, 0.0, 0.01);
        GetParam(1)->InitDouble("Mix", 50.0, 0.0, 100.0, 0.01);
    }

    void InformHostOfParamChange(int idx, double normalized) override
    {
        mLog.push_back("host " + std::to_string(idx) + " " + std::to_string(normalized));
    }
    void BeginInformHostOfParamChange(int idx) override
    {
        mLog.push_back("begin " + std::to_string(idx));
    }
    void EndInformHostOfParamChange(int idx) override
    {
        mLog.push_back("end " + std::to_string(idx));
    }
    bool EditorResize(int w, int h) override
    {
        mLog.push_back("resize " + std::to_string(w) + "x" + std::to_string(h));
        return mResizeResult;
    }
    void OnParamChange(int idx) override { mLog.push_back("plugin " + std::to_string(idx)); }
    void OnParamChangeUI(int idx, ParamSource source) override
    {
        mLog.push_back("ui " + std::to_string(idx) + " " + ParamSourceName(source));
    }
    void OnHostIdentified() override { mLog.push_back("host identified"); }
    void OnIdle() override { mLog.push_back("idle"); }
    void OnMidiMsgUI(const MidiMessage& msg) override { mMidi.push_back(msg.mData1); }
    void OnSysexMsgUI(const SysExMessage& msg) override
    {
        mSysEx.emplace_back(reinterpret_cast<const char*>(msg.mData), msg.mSize);
    }

    // The processor side of the queues.
    bool PushMidiToEditor(const MidiMessage& m) { return mMidiMsgsFromProcessor.Push(m); }
    // An entry that Assign rejects, such as an oversized message, is never pushed.
    bool PushSysExToEditor(const SysExMessage& m)
    {
        SysExQueueEntry e;
        return e.Assign(m) && mSysExDataFromProcessor.Push(e);
    }
    int MidiFromEditor() const { return mMidiMsgsFromEditor.ElementsAvailable(); }
    int SysExFromEditor() const { return mSysExDataFromEditor.ElementsAvailable(); }
    bool PopParamChange(ParamChange& c) { return mParamChangeFromProcessor.Pop(c); }

    bool mResizeResult = true;
    std::vector<std::string> mLog;
    std::vector<int> mMidi;
    std::vector<std::string> mSysEx;
};

// Matching is by substring without regard to case, and the first table entry that matches wins;
// hence "Oliver's Host", which contains "live", is Ableton Live. Empty and null names are unknown.
TEST(HostApp, NamesIdentifyInTableOrder)
{
    const std::pair<const char*, int> cases[] = {
        {"Cubase 13", kHostCubase},
        {"WaveLab Elements 12", kHostWaveLabElements}, // before "wavelab"
        {"WaveLab Pro", kHostWaveLab},
        {"REAPER", kHostReaper},
        {"Ableton Live 11", kHostAbletonLive},
        {"Oliver's Host", kHostAbletonLive}, // contains "live"
        {"Bitwig Studio", kHostBitwig},
        {"Blue Cat's VST Host", kHostBlueCat},
        {"standalone", kHostStandalone},
        {"Ardour 8", kHostArdour},
        {"Mixbus", kHostMixbus},
        {"VST3PluginTestHost", kHostVST3TestHost},
        {"www", kHostWWW},
        {"SomeNewDAW", kHostUnknown},
        {"", kHostUnknown},
        {nullptr, kHostUnknown},
    };
    for (auto [name, host] : cases)
        EXPECT_EQ(LookUpHost(name), host) << (name ? name : "(null)");
}

// 250 + 6 = 256, so the key ends past character 255 and is missed; 249 + 6 = 255 ends inside and
// is found.
TEST(HostApp, OnlyTheFirst255CharactersAreSearched)
{
    std::string name(250, '_');
    EXPECT_EQ(LookUpHost((name + "reaper").c_str()), kHostUnknown); // key crosses 255
    name.resize(249);
    EXPECT_EQ(LookUpHost((name + "reaper").c_str()), kHostReaper); // ends at 255
}

// The swapped limits come back sorted (width 366..3300), and a 200-character plug-in name is cut
// to 128.
TEST(PluginApiBase, ConfigurationReachesTheBasesAndTheEditor)
{
    TestApi p;
    EXPECT_STREQ(p.GetPluginName(), "LUMENFALL");
    EXPECT_STREQ(p.GetMakerName(), "TESSALINE");
    EXPECT_EQ(p.GetUniqueId(), 0x4C6D666C);
    EXPECT_EQ(p.GetVersionNumber(), 66051);
    EXPECT_EQ(p.GetVersionNumber(true), 10203);
    EXPECT_EQ(p.GetApi(), kPluginApiVst3);
    EXPECT_TRUE(p.HasUI());
    EXPECT_TRUE(p.GetHostResizeEnabled());
    EXPECT_EQ(p.GetHost(), kHostUninit);
    // The editor size is known before any resize.
    EXPECT_EQ(p.GetEditorWidth(), 1100);
    EXPECT_EQ(p.GetEditorHeight(), 760);
    EXPECT_EQ(p.GetMinWidth(), 366);
    EXPECT_EQ(p.GetMaxWidth(), 3300);
    EXPECT_EQ(p.GetMinHeight(), 253);
    EXPECT_EQ(p.GetMaxHeight(), 2280);
    EXPECT_EQ(p.NParams(), 2);
    EXPECT_EQ(p.NPresets(), 1);

    PluginConfig longNames = TestConfig();
    const std::string name(200, 'n');
    longNames.mPluginName = name.c_str();
    TestApi q(longNames);
    EXPECT_EQ(std::strlen(q.GetPluginName()), 128u);
}

// SetHost calls OnHostIdentified; 0x010203 formats as "v1.2.3", and an empty name gives
// kHostUnknown.
TEST(PluginApiBase, SetHostIdentifiesTheHost)
{
    TestApi p;
    p.SetHost("Cubase 13", 0x0D0000);
    EXPECT_EQ(p.GetHost(), kHostCubase);
    EXPECT_STREQ(p.GetHostName(), "Cubase 13");
    EXPECT_EQ(p.GetHostVersion(), 0x0D0000);
    EXPECT_EQ(p.mLog, std::vector<std::string>{"host identified"});
    HeapString version;
    p.SetHost("Ardour", 0x010203);
    p.GetHostVersionStr(version);
    EXPECT_STREQ(version.Get(), "v1.2.3");
    p.SetHost("", 0);
    EXPECT_EQ(p.GetHost(), kHostUnknown);
}

// One UI edit runs begin, host (normalized 0.25), plug-in, UI notification, end, and stores the
// real value 25.
TEST(PluginApiBase, EditorEditsReachTheHostThenThePlugin)
{
    TestApi p;
    p.BeginInformHostOfParamChangeFromUI(1);
    p.SendParameterValueFromUI(1, 0.25);
    p.EndInformHostOfParamChangeFromUI(1);
    EXPECT_EQ(p.GetParam(1)->Value(), 25.0);
    EXPECT_EQ(
        p.mLog,
        (std::vector<std::string>{"begin 1", "host 1 0.250000", "plugin 1", "ui 1 UI", "end 1"}));

    // A value that is not a number reaches neither the parameter nor the host.
    p.mLog.clear();
    p.SetParameterValue(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(p.GetParam(1)->Value(), 25.0);
    EXPECT_TRUE(p.mLog.empty());

    p.mLog.clear();
    // Gain's default 0 is the top of -60..0, so the host receives 1.0.
    p.InformHostOfAllParams();
    EXPECT_EQ(p.mLog, (std::vector<std::string>{"host 0 1.000000", "host 1 0.250000"}));
}

// A non-platform resize does not ask the host, returns true and stores the size; a platform resize
// asks the host and returns its answer.
TEST(PluginApiBase, EditorResizeAsksTheHostOnlyForAPlatformResizeAndAlwaysKeepsTheSize)
{
    TestApi p;
    EXPECT_TRUE(p.EditorResizeFromUI(800, 600, false));
    EXPECT_TRUE(p.mLog.empty());
    EXPECT_EQ(p.GetEditorWidth(), 800) << "the host resized it: the size is the editor's now";
    EXPECT_EQ(p.GetEditorHeight(), 600);
    p.mResizeResult = false;
    EXPECT_FALSE(p.EditorResizeFromUI(800, 600, true));
    EXPECT_EQ(p.mLog, std::vector<std::string>{"resize 800x600"});
}

// The MIDI queue holds 32, so the 33rd push is dropped; one tick delivers the 32 in order plus the
// SysEx, then calls OnIdle.
TEST(PluginApiBase, TimerTickDeliversQueuedMidiAndSysExThenIdles)
{
    TestApi p;
    for (int i = 0; i < 33; ++i)
        p.PushMidiToEditor(MidiMessage{0, 0x90, static_cast<uint8_t>(i), 100});
    const uint8_t bytes[] = {0xF0, 0x7E, 0xF7};
    ASSERT_TRUE(p.PushSysExToEditor(SysExMessage{0, 3, bytes}));

    p.CreateTimer();
    ASSERT_NE(p.GetTimer(), nullptr);
    p.OnTimer(*p.GetTimer());
    ASSERT_EQ(p.mMidi.size(), 32u); // the 33rd was dropped
    EXPECT_EQ(p.mMidi.front(), 0);
    EXPECT_EQ(p.mMidi.back(), 31);
    ASSERT_EQ(p.mSysEx.size(), 1u);
    EXPECT_EQ(p.mSysEx[0], std::string("\xF0\x7E\xF7", 3));
    EXPECT_EQ(p.mLog, std::vector<std::string>{"idle"});

    p.OnTimer(*p.GetTimer()); // drained: only idle
    EXPECT_EQ(p.mMidi.size(), 32u);
    EXPECT_EQ(p.mLog.size(), 2u);
}

#if !defined(_WIN32)
// Only built on non-Windows targets; a second CreateTimer replaces the first, leaving one more
// running timer than before, which stops when the plug-in is destroyed.
TEST(PluginApiBase, TimerRunsTheTickAndStopsWithThePlugin)
{
    const int before = Timer::NumRunning();
    {
        TestApi p;
        p.CreateTimer();
        p.CreateTimer(); // replaces the first
        EXPECT_EQ(Timer::NumRunning(), before + 1);
        EXPECT_EQ(p.GetTimer()->GetIntervalMs(), 20u);
        Timer::TickAll();
        EXPECT_EQ(p.mLog, std::vector<std::string>{"idle"});
    }
    EXPECT_EQ(Timer::NumRunning(), before);
}
#endif

// 40 MIDI messages leave 32 queued; a SysEx of 513 bytes is rejected, while six of 512 bytes leave
// 4 queued.
TEST(PluginApiBase, EditorMessagesAreQueuedForTheProcessor)
{
    TestApi p;
    for (int i = 0; i < 40; ++i)
        p.SendMidiMsgFromUI(MidiMessage{0, 0x80, 1, 2});
    EXPECT_EQ(p.MidiFromEditor(), 32);

    std::vector<uint8_t> big(513, 1);
    p.SendSysexMsgFromUI(SysExMessage{0, 513, big.data()}); // does not fit an entry
    EXPECT_EQ(p.SysExFromEditor(), 0);
    for (int i = 0; i < 6; ++i)
        p.SendSysexMsgFromUI(SysExMessage{0, 512, big.data()});
    EXPECT_EQ(p.SysExFromEditor(), 4);
}

// The guard counts heap allocations, and the zero count shows queuing on the audio side allocates
// nothing.
TEST(PluginApiBase, ProcessorValuesAreQueuedInRealUnits)
{
    TestApi p;
    {
        lumenfall::test::AllocationGuard guard; // the audio thread's side
        // 0.5 normalized on Mix is queued as 50 and -30 is queued as given; the infinity and the
        // unknown index 7 queue nothing.
        p.SendParameterValueFromAPI(1, 0.5, true);
        p.SendParameterValueFromAPI(0, -30.0, false);
        p.SendParameterValueFromAPI(0, std::numeric_limits<double>::infinity(), false);
        p.SendParameterValueFromAPI(7, 1.0, false); // no such parameter
        EXPECT_EQ(guard.Count(), 0u);
    }
    ParamChange c;
    ASSERT_TRUE(p.PopParamChange(c));
    EXPECT_EQ(c.mIdx, 1);
    EXPECT_EQ(c.mValue, 50.0);
    ASSERT_TRUE(p.PopParamChange(c));
    EXPECT_EQ(c.mValue, -30.0);
    EXPECT_FALSE(p.PopParamChange(c));
}

// Values are read from index 1, past the leading 9.0; a difference of 1e-6 still matches, while
// 0.01 does not.
TEST(PluginApiBase, CompareStateWithinFloatTolerance)
{
    TestApi p;
    p.GetParam(0)->Set(-12.0);
    p.GetParam(1)->Set(40.0);
    const double same[] = {9.0, -12.0, 40.000001};
    const double other[] = {9.0, -12.0, 40.01};
    EXPECT_TRUE(p.CompareState(same, 1));
    EXPECT_FALSE(p.CompareState(other, 1));
}

} // namespace
