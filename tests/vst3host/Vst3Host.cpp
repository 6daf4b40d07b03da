/*
 * Implements the test host objects. LoadedModule opens a bundle's binary, runs its entry function
 * and keeps its factory. HostedPlugin uses that factory to create a component, obtains the
 * processor and controller from that same object, and initializes it with a HostApplication. It
 * then activates the default buses and attaches a ComponentHandler that logs every callback as a
 * HostEvent. Calls must run in the order Create/CreateAndInitialize, Start, process calls, Stop,
 * Destroy, and Destroy must run while the module is still loaded because it calls into the
 * plug-in's objects. Audio passes through RunProcess with fixed-capacity ParameterChanges, and
 * state passes through MemoryStream.
 */
#include "tests/vst3host/Vst3Host.h"

#include <algorithm>
#include <cstring>

#if SMTG_OS_WINDOWS
#include <windows.h>
#else
#include <dlfcn.h>
#endif

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace lumenfall::test
{

// --- MemoryStream ---------------------------------------------------------------

tresult MemoryStream::Transfer(void* buffer, int32 numBytes, int32* moved, bool writing)
{
    // The count is zeroed first, so every failure path below reports zero bytes moved.
    if (moved != nullptr)
        *moved = 0;
    // The counter only advances while failure injection is on, and reads and writes share it. With
    // mFailAfter 2, the calls seeing mCalls 0 and 1 go through and every later one fails. Seek and
    // tell are not counted.
    if (mFailAfter >= 0 && mCalls++ >= mFailAfter)
        return kInternalError;
    // A zero-byte transfer may pass a null buffer; a negative size never does.
    if (numBytes < 0 || (numBytes > 0 && buffer == nullptr))
        return kInvalidArgument;
    std::size_t n = static_cast<std::size_t>(numBytes);
    // Reads are clamped to the bytes left after mPos. The inner min keeps a position past the end
    // (left by seek) from underflowing: with 10 bytes and mPos 14 the read moves 0 bytes.
    if (!writing)
        n = std::min(n, mBytes.size() - std::min(mPos, mBytes.size()));
    // The chunk limit applies to both directions. With mChunk 4, a 10-byte request moves 4 and
    // returns kResultOk, so callers must loop on *moved.
    if (mChunk > 0)
        n = std::min<std::size_t>(n, static_cast<std::size_t>(mChunk));
    // Writes past the end grow the vector; any gap left by seeking beyond the end is filled with
    // zero bytes by resize.
    if (writing && mBytes.size() < mPos + n)
        mBytes.resize(mPos + n);
    if (n > 0 && writing)
        std::memcpy(mBytes.data() + mPos, buffer, n);
    else if (n > 0)
        std::memcpy(buffer, mBytes.data() + mPos, n);
    mPos += n;
    if (moved != nullptr)
        *moved = static_cast<int32>(n);
    // A short read, or a read at the end that moves 0 bytes, still returns kResultOk; only *moved
    // tells them apart.
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    return Transfer(buffer, numBytes, numBytesRead, false);
}

tresult PLUGIN_API MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    return Transfer(buffer, numBytes, numBytesWritten, true);
}

tresult PLUGIN_API MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    // Any mode other than kIBSeekCur or kIBSeekEnd is measured from the start. Positions beyond
    // the end are accepted without clamping.
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64>(mPos);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64>(mBytes.size());
    // A target before the start is rejected and the position stays where it was.
    if (base + pos < 0)
        return kInvalidArgument;
    mPos = static_cast<std::size_t>(base + pos);
    if (result != nullptr)
        *result = static_cast<int64>(mPos);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell(int64* pos)
{
    if (pos == nullptr)
        return kInvalidArgument;
    *pos = static_cast<int64>(mPos);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::queryInterface(const TUID iid, void** obj)
{
    // On a match the SDK macro adds a reference and returns, so the lines after it run only for
    // unknown interfaces.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IBStream)
    QUERY_INTERFACE(iid, obj, IBStream::iid, IBStream)
    *obj = nullptr;
    return kNoInterface;
}

// --- ComponentHandler -----------------------------------------------------------

tresult PLUGIN_API ComponentHandler::beginEdit(ParamID id)
{
    // Callbacks are appended in arrival order; fields a callback does not carry stay zero.
    mEvents.push_back({HostEvent::kBegin, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::performEdit(ParamID id, ParamValue value)
{
    mEvents.push_back({HostEvent::kPerform, id, value, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::endEdit(ParamID id)
{
    mEvents.push_back({HostEvent::kEnd, id, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::restartComponent(int32 flags)
{
    // The restart flags are kept in `flags` so RestartCount can test single bits.
    mEvents.push_back({HostEvent::kRestart, 0, 0.0, flags});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::setDirty(TBool state)
{
    // The dirty state is stored in `flags` as the TBool value.
    mEvents.push_back({HostEvent::kDirty, 0, 0.0, state});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::requestOpenEditor(FIDString)
{
    // Editor open requests are refused and not logged.
    return kResultFalse;
}

tresult PLUGIN_API ComponentHandler::startGroupEdit()
{
    mEvents.push_back({HostEvent::kGroupStart, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::finishGroupEdit()
{
    mEvents.push_back({HostEvent::kGroupFinish, 0, 0.0, 0});
    return kResultOk;
}

tresult PLUGIN_API ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    // Each interface ID is cast to its own base, which matters with two COM bases. FUnknown
    // resolves through IComponentHandler.
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(iid, obj, IComponentHandler2::iid, IComponentHandler2)
    *obj = nullptr;
    return kNoInterface;
}

int ComponentHandler::RestartCount(int32 flag) const
{
    // Bits are tested one at a time, so one restart carrying several flags counts toward each of
    // them. For example, an event with flags 0x1|0x4 is counted by RestartCount(0x4) and by
    // RestartCount(0x1).
    return static_cast<int>(std::count_if(
        mEvents.begin(),
        mEvents.end(),
        [flag](const auto& e) { return e.kind == HostEvent::kRestart && (e.flags & flag) != 0; }));
}

int ComponentHandler::Count(HostEvent::Kind kind) const
{
    return static_cast<int>(std::count_if(
        mEvents.begin(), mEvents.end(), [kind](const auto& e) { return e.kind == kind; }));
}

// --- AttributeList --------------------------------------------------------------

namespace
{
template <typename Map, typename Value>
tresult Store(Map& map, const char* id, const Value& value)
{
    // An existing key is overwritten; the key is built as a std::string from the C string.
    map[id] = value;
    return kResultOk;
}

template <typename Map, typename Value>
tresult Lookup(const Map& map, const char* id, Value& value)
{
    // An unknown key returns kResultFalse and leaves the caller's value untouched.
    auto it = map.find(id);
    if (it == map.end())
        return kResultFalse;
    value = it->second;
    return kResultOk;
}
} // namespace

tresult PLUGIN_API AttributeList::setInt(AttrID id, int64 value)
{
    return Store(mInts, id, value);
}

tresult PLUGIN_API AttributeList::getInt(AttrID id, int64& value)
{
    return Lookup(mInts, id, value);
}

tresult PLUGIN_API AttributeList::setFloat(AttrID id, double value)
{
    return Store(mFloats, id, value);
}

tresult PLUGIN_API AttributeList::getFloat(AttrID id, double& value)
{
    return Lookup(mFloats, id, value);
}

tresult PLUGIN_API AttributeList::setString(AttrID id, const TChar* text)
{
    // FromString128 stops at 128 units, so longer texts are stored truncated. Unlike SetText, this
    // path writes no "length" key.
    mStrings[id] = FromString128(text);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getString(AttrID id, TChar* text, uint32 sizeInBytes)
{
    auto it = mStrings.find(id);
    if (it == mStrings.end() || text == nullptr)
        return kResultFalse;
    // The byte size is turned into whole TChar units, dropping an odd byte. A buffer with no room
    // for the terminator is refused.
    const std::size_t units = sizeInBytes / sizeof(TChar);
    if (units == 0)
        return kResultFalse;
    // At most units-1 characters are copied, then a terminator is added. For example, sizeInBytes
    // 10 gives 5 units, which hold 4 characters and the 0.
    const std::size_t n = std::min(units - 1, it->second.size());
    std::memcpy(text, it->second.data(), n * sizeof(TChar));
    text[n] = 0;
    return kResultOk;
}

tresult PLUGIN_API AttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The data replaces any earlier binary for the id; a size of 0 stores an empty vector.
    mBinaries[id].assign(p, p + sizeInBytes);
    return kResultOk;
}

tresult PLUGIN_API AttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes)
{
    auto it = mBinaries.find(id);
    if (it == mBinaries.end())
        return kResultFalse;
    // The pointer refers into the map's storage and stays valid until the same id is set again or
    // the list is destroyed.
    data = it->second.data();
    sizeInBytes = static_cast<uint32>(it->second.size());
    return kResultOk;
}

tresult PLUGIN_API AttributeList::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IAttributeList)
    QUERY_INTERFACE(iid, obj, IAttributeList::iid, IAttributeList)
    *obj = nullptr;
    return kNoInterface;
}

void AttributeList::SetText(const std::string& id, const std::u16string& text)
{
    // The companion key counts UTF-16 units. SetText("x", u"abc") stores mInts["x length"] = 3 and
    // mStrings["x"] = "abc".
    mInts[id + " length"] = static_cast<int64>(text.size());
    mStrings[id] = text;
}

// --- HostApplication ------------------------------------------------------------

tresult PLUGIN_API HostApplication::getName(String128 name)
{
    // Tests read mNameQueries to see how often the plug-in asked for the host name.
    ++mNameQueries;
    // The name is cut at 127 units so the terminator still fits in the 128-unit String128.
    const std::size_t n = std::min<std::size_t>(mName.size(), 127);
    std::memcpy(name, mName.data(), n * sizeof(TChar));
    name[n] = 0;
    return kResultOk;
}

// No host-side classes are offered; every request gets a null object and kResultFalse.
tresult PLUGIN_API HostApplication::createInstance(TUID, TUID, void** obj)
{
    *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API HostApplication::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IHostApplication)
    QUERY_INTERFACE(iid, obj, IHostApplication::iid, IHostApplication)
    *obj = nullptr;
    return kNoInterface;
}

// --- Editor frame ---------------------------------------------------------------

void PlugFrame::SizeClientArea(void* window, int width, int height)
{
#if defined(_WIN32)
    // A null window is skipped. AdjustWindowRect grows the rectangle by the frame of the window's
    // current style (FALSE means no menu), so the outer size set below leaves a client area of
    // exactly width x height. The flags keep position, z-order and activation.
    if (HWND w = static_cast<HWND>(window))
    {
        RECT r = {0, 0, width, height};
        AdjustWindowRect(&r, static_cast<DWORD>(GetWindowLongW(w, GWL_STYLE)), FALSE);
        SetWindowPos(w,
                     nullptr,
                     0,
                     0,
                     r.right - r.left,
                     r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
#else
    (void)window;
    (void)width;
    (void)height;
#endif
}

tresult PLUGIN_API PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    // Null arguments are rejected and not recorded.
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // The request is recorded before mApply is checked, so with mApply false tests see it but
    // neither window nor view changes.
    mRequests.push_back(*newSize);
    if (!mApply)
        return kResultTrue;
    // The window is resized before onSize, so the view is told its new size only once its frame
    // already has it.
    SizeClientArea(mWindow, newSize->getWidth(), newSize->getHeight());
    view->onSize(newSize);
    return kResultTrue;
}

tresult PLUGIN_API PlugFrame::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IPlugFrame)
    QUERY_INTERFACE(iid, obj, IPlugFrame::iid, IPlugFrame)
    *obj = nullptr;
    return kNoInterface;
}

// --- Parameter queues -----------------------------------------------------------

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    // mFailReads makes every read fail, to exercise how a plug-in handles unreadable points.
    if (mFailReads || index < 0 || index >= mCount)
        return kResultFalse;
    sampleOffset = mOffsets[index];
    value = mValues[index];
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points are kept in insertion order, without sorting by offset. From the 65th point on, each
    // one is dropped with kResultFalse.
    if (mCount >= kMaxPoints)
        return kResultFalse;
    mOffsets[mCount] = sampleOffset;
    mValues[mCount] = value;
    index = mCount++;
    return kResultOk;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    // Indexes outside the used queues yield null rather than a stale slot.
    if (index < 0 || index >= mCount)
        return nullptr;
    return &mQueues[index];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // A second add for the same id returns its existing queue, so each id has at most one queue
    // per block.
    for (int32 i = 0; i < mCount; ++i)
        if (mQueues[i].mId == id)
        {
            index = i;
            return &mQueues[i];
        }
    // When all 64 queues are used, a new id gets null.
    if (mCount >= kMaxQueues)
        return nullptr;
    // Slots are reused after Clear, so the point count and read-failure flag are reset here. Old
    // offsets and values become unreachable through mCount 0.
    ParamValueQueue& queue = mQueues[mCount];
    queue.mId = id;
    queue.mCount = 0;
    queue.mFailReads = false;
    index = mCount++;
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    QUERY_INTERFACE(iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

void ParameterChanges::Add(ParamID id, int32 offset, double value)
{
    int32 index = 0;
    // When the queues or the queue's points are full, the point is dropped silently; `index` is
    // reused only as an output slot.
    if (IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(offset, value, index);
}

// --- LoadedModule ---------------------------------------------------------------

namespace
{
using EntryFunc = bool (*)(void*);
using PlainFunc = bool (*)();
using FactoryFunc = IPluginFactory* (*)();

std::string BinaryPath(const std::string& bundle)
{
    // Trailing separators are dropped first. "/x/Foo.vst3/" gives stem "/x/Foo.vst3" and name
    // "Foo", and on Linux the path "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
    std::string stem = bundle;
    while (!stem.empty() && (stem.back() == '/' || stem.back() == '\\'))
        stem.pop_back();
    const std::size_t slash = stem.find_last_of("/\\");
    std::string name = slash == std::string::npos ? stem : stem.substr(slash + 1);
    // The suffix is stripped only from names longer than 5 characters, so a name that is just
    // ".vst3" is kept whole.
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0)
        name.resize(name.size() - 5);
#if SMTG_OS_WINDOWS
    std::string path = stem + "/Contents/x86_64-win/" + name + ".vst3";
    // "/x/Foo.vst3" becomes "Z:\x\Foo.vst3\Contents\x86_64-win\Foo.vst3"; paths not starting with
    // '/' only get their slashes turned into backslashes.
    if (!path.empty() && path[0] == '/')
        path = "Z:" + path; // a Unix path seen from Wine
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
#else
    return stem + "/Contents/x86_64-linux/" + name + ".so";
#endif
}
} // namespace

std::unique_ptr<LoadedModule> LoadedModule::Load(const std::string& bundlePath, std::string* error)
{
    // The constructor is private, so Load allocates with new itself.
    std::unique_ptr<LoadedModule> module(new LoadedModule());
    const std::string path = BinaryPath(bundlePath);
#if SMTG_OS_WINDOWS
    module->mHandle = reinterpret_cast<void*>(LoadLibraryA(path.c_str()));
    // Returning null destroys the module; with a null handle its destructor does nothing.
    if (module->mHandle == nullptr)
    {
        if (error != nullptr)
            *error = "LoadLibrary failed for " + path + ": " + std::to_string(GetLastError());
        return nullptr;
    }
#else
    module->mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->mHandle == nullptr)
    {
        if (error != nullptr)
            *error = "dlopen failed for " + path + ": " + dlerror();
        return nullptr;
    }
#endif
    // On a failed entry the handle is already set, so the destructor still calls the exit function
    // and unloads the binary.
    if (!module->CallEntry())
    {
        if (error != nullptr)
            *error = "module entry failed";
        return nullptr;
    }
    // The factory reference is held until the destructor releases it.
    module->mFactory = module->CallGetPluginFactory();
    if (module->mFactory == nullptr)
    {
        if (error != nullptr)
            *error = "no factory";
        return nullptr;
    }
    return module;
}

LoadedModule::~LoadedModule()
{
    // The factory is released before the exit call and the unload, because release runs code
    // inside the module.
    if (mFactory != nullptr)
        mFactory->release();
    if (mHandle == nullptr)
        return;
    CallExit();
#if SMTG_OS_WINDOWS
    FreeLibrary(reinterpret_cast<HMODULE>(mHandle));
#else
    dlclose(mHandle);
#endif
}

void* LoadedModule::Symbol(const char* name) const
{
#if SMTG_OS_WINDOWS
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(mHandle), name));
#else
    return dlsym(mHandle, name);
#endif
}

bool LoadedModule::CallEntry()
{
#if SMTG_OS_WINDOWS
    auto init = reinterpret_cast<PlainFunc>(Symbol("InitDll"));
    return init != nullptr && init();
#else
    auto entry = reinterpret_cast<EntryFunc>(Symbol("ModuleEntry"));
    return entry != nullptr && entry(mHandle);
#endif
}

bool LoadedModule::CallExit()
{
#if SMTG_OS_WINDOWS
    auto exit = reinterpret_cast<PlainFunc>(Symbol("ExitDll"));
#else
    auto exit = reinterpret_cast<PlainFunc>(Symbol("ModuleExit"));
#endif
    // A missing exit export returns false; the destructor ignores the result.
    return exit != nullptr && exit();
}

IPluginFactory* LoadedModule::CallGetPluginFactory()
{
    auto get = reinterpret_cast<FactoryFunc>(Symbol("GetPluginFactory"));
    // A module without the export yields null instead of a call through a null pointer.
    return get != nullptr ? get() : nullptr;
}

// --- HostedPlugin ---------------------------------------------------------------

HostedPlugin::HostedPlugin(LoadedModule& module, HostApplication& host, ComponentHandler& handler)
    : mModule(module)
    , mHost(host)
    , mHandler(handler)
{
}

HostedPlugin::~HostedPlugin()
{
    Destroy();
}

bool HostedPlugin::Create()
{
    PClassInfo info;
    // Only the factory's first class is ever instantiated.
    if (mModule.Factory()->getClassInfo(0, &info) != kResultOk)
        return false;
    void* obj = nullptr;
    if (mModule.Factory()->createInstance(info.cid, IComponent::iid, &obj) != kResultOk ||
        obj == nullptr)
        return false;
    mComponent = static_cast<IComponent*>(obj);
    // Processor and controller are queried on the component itself, so only plug-ins whose one
    // object implements all three interfaces pass. On failure mComponent stays set, so Destroy
    // still releases it.
    if (mComponent->queryInterface(IAudioProcessor::iid, &obj) == kResultOk)
        mProcessor = static_cast<IAudioProcessor*>(obj);
    if (mComponent->queryInterface(IEditController::iid, &obj) == kResultOk)
        mController = static_cast<IEditController*>(obj);
    return mProcessor != nullptr && mController != nullptr;
}

bool HostedPlugin::CreateAndInitialize()
{
    if (!Create())
        return false;
    // If initialize fails, mInitialized stays false, so Destroy skips the handler reset and
    // terminate.
    if (mComponent->initialize(static_cast<IHostApplication*>(&mHost)) != kResultOk)
        return false;
    mInitialized = true;
    // As hosts do: activate the buses the plug-in asks to be active by default.
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection dir : {kInput, kOutput})
            for (int32 i = 0; i < mComponent->getBusCount(type, dir); ++i)
            {
                // Buses whose info cannot be read are left inactive.
                BusInfo bus;
                if (mComponent->getBusInfo(type, dir, i, bus) == kResultOk &&
                    (bus.flags & BusInfo::kDefaultActive))
                    mComponent->activateBus(type, dir, i, true);
            }
    // The handler is attached last, and its result is the result of the whole call.
    return mController->setComponentHandler(&mHandler) == kResultOk;
}

bool HostedPlugin::Start(double sampleRate, int32 maxBlock, int32 sampleSize, int32 mode)
{
    // The aggregate follows ProcessSetup's field order: process mode, symbolic sample size,
    // maximum block size, sample rate.
    ProcessSetup setup{mode, sampleSize, maxBlock, sampleRate};
    if (mProcessor->setupProcessing(setup) != kResultOk)
        return false;
    // mMode is reused by the process calls. Process32 and Process64 pass their own sample size
    // rather than mSampleSize.
    mSampleSize = sampleSize;
    mMode = mode;
    // A failed activation leaves processing set up but not undone; only the flags record how far
    // Start got.
    if (mComponent->setActive(true) != kResultOk)
        return false;
    mActive = true;
    // The result of setProcessing is not checked; mProcessing is set either way.
    mProcessor->setProcessing(true);
    mProcessing = true;
    return true;
}

void HostedPlugin::Stop()
{
    // This undoes Start in reverse order: processing off, then deactivate. The flags make a second
    // Stop do nothing.
    if (mProcessing)
        mProcessor->setProcessing(false);
    mProcessing = false;
    if (mActive)
        mComponent->setActive(false);
    mActive = false;
}

void HostedPlugin::Destroy()
{
    // Nothing was created, or Destroy already ran: the destructor's call is then a no-op.
    if (mComponent == nullptr)
        return;
    Stop();
    if (mInitialized)
    {
        // The handler is detached before terminate, so the plug-in cannot call it during or after
        // teardown.
        mController->setComponentHandler(nullptr);
        mComponent->terminate();
    }
    mInitialized = false;
    // Each successful queryInterface added a reference, so all three pointers are released
    // separately.
    if (mController != nullptr)
        mController->release();
    if (mProcessor != nullptr)
        mProcessor->release();
    mComponent->release();
    mComponent = nullptr;
    mProcessor = nullptr;
    mController = nullptr;
}

namespace
{
template <typename Sample>
tresult RunProcess(IAudioProcessor* processor,
                   int32 sampleSize,
                   int32 mode,
                   Sample** inputs,
                   int inputChannels,
                   Sample** outputs,
                   int outputChannels,
                   int frames,
                   IParameterChanges* changes,
                   ProcessContext* context)
{
    AudioBusBuffers in;
    AudioBusBuffers out;
    // A negative count means no bus at all (numInputs/numOutputs 0 and a null bus pointer). A
    // count of 0 still passes one bus with zero channels.
    in.numChannels = std::max(inputChannels, 0);
    out.numChannels = std::max(outputChannels, 0);
    // The sample type's size picks whether the 32-bit or the 64-bit channel pointer field is
    // filled.
    if constexpr (sizeof(Sample) == 4)
    {
        in.channelBuffers32 = inputs;
        out.channelBuffers32 = outputs;
    }
    else
    {
        in.channelBuffers64 = inputs;
        out.channelBuffers64 = outputs;
    }
    // Fields not set here, such as events and output parameter changes, keep the values of
    // ProcessData's constructor.
    ProcessData data;
    data.processMode = mode;
    data.symbolicSampleSize = sampleSize;
    data.numSamples = frames;
    data.numInputs = inputChannels < 0 ? 0 : 1;
    data.numOutputs = outputChannels < 0 ? 0 : 1;
    data.inputs = inputChannels < 0 ? nullptr : &in;
    data.outputs = outputChannels < 0 ? nullptr : &out;
    data.inputParameterChanges = changes;
    data.processContext = context;
    return processor->process(data);
}
} // namespace

tresult HostedPlugin::Process32(float** inputs,
                                int inputChannels,
                                float** outputs,
                                int outputChannels,
                                int frames,
                                IParameterChanges* changes,
                                ProcessContext* context)
{
    // The process mode comes from the last Start; the sample size is fixed at 32-bit here.
    return RunProcess(mProcessor,
                      kSample32,
                      mMode,
                      inputs,
                      inputChannels,
                      outputs,
                      outputChannels,
                      frames,
                      changes,
                      context);
}

tresult ProcessOneBus32(IAudioProcessor* processor,
                        float** inputs,
                        int inputChannels,
                        float** outputs,
                        int outputChannels,
                        int frames,
                        IParameterChanges* changes,
                        ProcessContext* context)
{
    // Without a HostedPlugin there is no stored mode, so realtime mode is always passed.
    return RunProcess(processor,
                      kSample32,
                      kRealtime,
                      inputs,
                      inputChannels,
                      outputs,
                      outputChannels,
                      frames,
                      changes,
                      context);
}

tresult HostedPlugin::Process64(double** inputs,
                                int inputChannels,
                                double** outputs,
                                int outputChannels,
                                int frames,
                                IParameterChanges* changes,
                                ProcessContext* context)
{
    return RunProcess(mProcessor,
                      kSample64,
                      mMode,
                      inputs,
                      inputChannels,
                      outputs,
                      outputChannels,
                      frames,
                      changes,
                      context);
}

tresult HostedPlugin::SaveState(std::vector<std::uint8_t>& bytes)
{
    MemoryStream stream;
    const tresult result = mComponent->getState(&stream);
    // The bytes are copied even when getState fails, so tests can inspect partial output.
    bytes = stream.mBytes;
    return result;
}

tresult HostedPlugin::LoadState(const std::vector<std::uint8_t>& bytes)
{
    // The stream wraps a copy of the bytes and starts reading at position 0.
    MemoryStream stream(bytes);
    return mComponent->setState(&stream);
}

std::u16string FromString128(const TChar* text)
{
    std::u16string result;
    // A null pointer yields an empty string; copying stops at the terminator or after 128 units.
    for (int i = 0; text != nullptr && i < 128 && text[i] != 0; ++i)
        result.push_back(static_cast<char16_t>(text[i]));
    return result;
}

std::string NarrowAscii(const TChar* text)
{
    std::string result;
    // Any unit outside ASCII becomes '?', so the result always has one char per source unit.
    for (int i = 0; text != nullptr && i < 128 && text[i] != 0; ++i)
        result.push_back(text[i] < 128 ? static_cast<char>(text[i]) : '?');
    return result;
}

} // namespace lumenfall::test
