/*
 * Adapts the framework's parameters to the VST3 SDK's parameter objects. Text crosses between
 * UTF-8 and the host's 128-unit UTF-16 strings. Display, parsing and normalization are all handed
 * to the wrapped parameter. The bypass parameter is a separate two-entry list, off and on, whose
 * plain value is taken from a clamped normalized one.
 */
#include "plugkit/vst3/IPluginVst3Parameter.h"

#include "canvas/platform/helpers/TextConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace plugkit
{

namespace platform = canvas::platform;
// The host's strings are the platform's UTF-16 units, so the conversions write them in place.
static_assert(std::is_same_v<TChar, platform::WideChar>);

void WidenToString128(const char* text, String128 out)
{
    // Bounded by the 128 units of a String128; malformed UTF-8 is replaced rather than refused.
    platform::Utf8ToUtf16Prefix(text, out, 128, platform::EMalformedUtf8::Replace);
}

void NarrowFromUtf16(const TChar* text, int maxUnits, char* out, int outSize)
{
    platform::Utf16ToUtf8Prefix(text, maxUnits, out, outSize);
}

IPluginVst3Parameter::IPluginVst3Parameter(IParam* param, ParamID id, UnitID unit)
    : mParam(param)
{
    WidenToString128(param->GetName(), info.title);
    WidenToString128(param->GetUnitLabel(), info.units);
    info.shortTitle[0] = 0;
    info.id = id;
    info.unitId = unit;
    // Doubles are continuous, with a step count of 0; every other type takes its range as the step
    // count.
    info.stepCount =
        param->Type() == IParam::kTypeDouble ? 0 : static_cast<int32>(param->GetRange());
    // The default also becomes the starting value below.
    info.defaultNormalizedValue = param->GetDefault(true);
    info.flags = 0;
    if (param->GetCanAutomate())
        info.flags |= ParameterInfo::kCanAutomate;
    if (param->Type() == IParam::kTypeEnum)
        info.flags |= ParameterInfo::kIsList;
    valueNormalized = info.defaultNormalizedValue;
    precision = param->GetPrecision();
}

void IPluginVst3Parameter::toString(ParamValue normalized, String128 string) const
{
    HeapString text;
    mParam->GetDisplay(normalized, true, text, true);
    WidenToString128(text.Get(), string);
}

bool IPluginVst3Parameter::fromString(const TChar* string, ParamValue& normalized) const
{
    char text[kMaxUtf8Bytes];
    // At most 128 units of the host's text are read.
    NarrowFromUtf16(string, 128, text, sizeof(text));

    // Display texts are matched exactly, byte for byte, before any number is parsed.
    for (int i = 0; i < mParam->NDisplayTexts(); ++i)
    {
        double value = 0.0;
        const char* entry = mParam->GetDisplayTextAtIdx(i, &value);
        if (entry != nullptr && std::strcmp(entry, text) == 0)
        {
            // The entry's stored value is normalized, not its text.
            normalized = mParam->ToNormalized(value);
            return true;
        }
    }

    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // Text without a leading number, or with an infinite or NaN one, is rejected; text after the
    // number is ignored.
    if (end == text || !std::isfinite(number))
        return false;
    // Enumerations and switches also take their plain number.
    const double value = mParam->Type() == IParam::kTypeDouble ? mParam->StringToValue(text)
                                                               : mParam->Constrain(number);
    // A double re-parses the whole text through StringToValue, while other types use the
    // constrained number.
    normalized = mParam->ToNormalized(value);
    return true;
}

ParamValue IPluginVst3Parameter::toPlain(ParamValue normalized) const
{
    return mParam->FromNormalized(normalized);
}

ParamValue IPluginVst3Parameter::toNormalized(ParamValue plain) const
{
    return mParam->ToNormalized(plain);
}

IPluginVst3BypassParameter::IPluginVst3BypassParameter()
    : StringListParameter(STR16("Bypass"),
                          kId,
                          nullptr,
                          ParameterInfo::kCanAutomate | ParameterInfo::kIsList |
                              ParameterInfo::kIsBypass,
                          kRootUnitId,
                          nullptr)
{
    // Room first: the SDK's appendString loses its text when the list cannot grow.
    strings.reserve(2);
    appendString(STR16("off"));
    appendString(STR16("on"));
}

ParamValue IPluginVst3BypassParameter::toPlain(ParamValue normalized) const
{
    // Holds the value in [0, 1] before the list maps it; NaN fails the greater-than test and
    // becomes 0, which is off.
    const ParamValue held = normalized > 0.0 ? std::min(normalized, 1.0) : 0.0;
    return StringListParameter::toPlain(held);
}

} // namespace plugkit
