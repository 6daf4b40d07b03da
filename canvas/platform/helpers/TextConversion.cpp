/*
 * Converts text between UTF-8 and UTF-16, building every whole-string function on three
 * one-character steps: DecodeUtf8, EncodeUtf8 and DecodeUtf16. ConvertUtf8 and ConvertUtf16 walk
 * the input once. They count the units or bytes the text needs but write only whole characters
 * that fit, so a caller can count with a null output and size 0, size a buffer, then convert
 * again. The prefix forms stop at the first character that does not fit and add a terminator. The
 * buffer forms size their storage from a counting pass and fall back to an empty wide string when
 * it cannot grow.
 */
#include "canvas/platform/helpers/TextConversion.h"

#include <cstring>
#include <cwctype>

namespace plugkit::canvas::platform
{

namespace
{
bool IsContinuation(unsigned char byte)
{
    // Continuation bytes have the form 10xxxxxx: masked with 0xC0, the top two bits must read
    // 0x80.
    return (byte & 0xC0) == 0x80;
}

/// True when `count` continuation bytes follow `p` before `end`.
bool HasContinuations(const unsigned char* p, const unsigned char* end, int count)
{
    // The lead and its continuations take count + 1 bytes, so with count 2 only three or more
    // remaining bytes pass.
    if (end - p <= count)
        return false;
    for (int i = 1; i <= count; ++i)
        if (!IsContinuation(p[i]))
            return false;
    return true;
}

/// The length of the obsolete five- and six-byte forms at `p`, 0 when there is none.
int ObsoleteFormLength(const unsigned char* p, const unsigned char* end)
{
    // F8..FB lead the five-byte forms and FC..FD the six-byte ones; a form counts only when all
    // its continuations follow.
    const int length = (*p >= 0xF8 && *p <= 0xFB) ? 5 : (*p >= 0xFC && *p <= 0xFD) ? 6 : 0;
    return length > 0 && HasContinuations(p, end, length - 1) ? length : 0;
}

/// Converts [p, end) to UTF-16, writing whole characters while they fit in `outSize` units;
/// `written` gets the units written. With `stopAtFull` the reading ends at the first character
/// that does not fit, or without reading one once the room is used up. Returns the units the
/// characters read need, or -1 when one is refused.
int32_t ConvertUtf8(const unsigned char* p,
                    const unsigned char* end,
                    WideChar* out,
                    int32_t outSize,
                    EMalformedUtf8 policy,
                    bool stopAtFull,
                    int32_t& written)
{
    int32_t needed = 0;
    bool full = false;
    // With stopAtFull the loop ends once the room is used, before decoding the next character, so
    // a malformed byte after the filled prefix is never reached.
    while (p < end && !(stopAtFull && needed >= outSize))
    {
        uint32_t c = 0;
        if (!DecodeUtf8(p, end, policy, c))
            return -1;
        const int32_t units = c >= 0x10000 ? 2 : 1;
        // After one character overflows nothing more is written: needed already holds its units,
        // so every later character overflows too and only the count grows.
        full = full || needed + units > outSize;
        if (full && stopAtFull)
            break;
        if (!full)
        {
            if (units == 2)
            {
                // Code points above U+FFFF split into two surrogates: U+1F600 minus 0x10000 is
                // 0xF600, whose top ten bits 0x3D give D83D and low ten bits 0x200 give DE00.
                out[needed] = static_cast<WideChar>(0xD800 + ((c - 0x10000) >> 10));
                out[needed + 1] = static_cast<WideChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
            else
                out[needed] = static_cast<WideChar>(c);
            written = needed + units;
        }
        needed += units;
    }
    // The count covers every character read, written or not, which is what a count-only call with
    // outSize 0 returns.
    return needed;
}

/// Converts [p, end) to UTF-8, writing whole characters while they fit in `outSize` bytes;
/// `written` gets the bytes written. With `stopAtFull` the reading ends at the first character
/// that does not fit. Returns the bytes the characters read need.
int32_t ConvertUtf16(const WideChar* p,
                     const WideChar* end,
                     char* out,
                     int32_t outSize,
                     bool stopAtFull,
                     int32_t& written)
{
    int32_t needed = 0;
    bool full = false;
    while (p < end)
    {
        char bytes[4];
        // DecodeUtf16 turns a lone surrogate into U+FFFD, so every character encodes to 1 to 4
        // bytes.
        const int n = EncodeUtf8(DecodeUtf16(p, end), bytes);
        full = full || needed + n > outSize;
        if (full && stopAtFull)
            break;
        if (!full)
        {
            std::memcpy(out + needed, bytes, static_cast<size_t>(n));
            written = needed + n;
        }
        needed += n;
    }
    return needed;
}

// Returned in place of an empty or failed buffer, so the wide results are never null.
const WideChar kEmptyWide[1] = {0};

const WideChar* WideText(const HeapBuffer& buffer)
{
    const auto* text = static_cast<const WideChar*>(buffer.Get());
    return text ? text : kEmptyWide;
}
} // namespace

bool DecodeUtf8(const unsigned char*& p,
                const unsigned char* end,
                EMalformedUtf8 policy,
                uint32_t& codePoint)
{
    const uint32_t lead = *p;
    if (lead < 0x80)
    {
        ++p;
        codePoint = lead;
        return true;
    }
    // Bytes below C2 (continuations and the overlong leads C0, C1) and from F5 up lead nothing;
    // C2..DF take one continuation, E0..EF two, F0..F4 three.
    const int extra = lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
    if (extra > 0 && HasContinuations(p, end, extra))
    {
        // The lead keeps 5, 4 or 3 payload bits: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
        // gives U+00E9.
        uint32_t c = lead & (0x3Fu >> extra);
        for (int i = 1; i <= extra; ++i)
            c = (c << 6) | (p[i] & 0x3Fu);
        static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
        // Turns away overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4
        // 90 80 80 gives 0x110000) and surrogates.
        if (c >= kSmallest[extra] && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000))
        {
            p += extra + 1;
            codePoint = c;
            return true;
        }
    }
    // Malformed input: p still points at the lead byte, and each policy decides how far to move.
    switch (policy)
    {
    case EMalformedUtf8::Refuse:
        return false;
    case EMalformedUtf8::Latin1:
        // A complete obsolete form is swallowed whole as '_'; any other bad byte is the Latin-1
        // character of its own value, so a lone 0xE9 reads as U+00E9.
        if (const int length = ObsoleteFormLength(p, end))
        {
            p += length;
            codePoint = '_';
            return true;
        }
        ++p;
        codePoint = lead;
        return true;
    // One U+FFFD per byte: the next byte is tried again as a lead, so C3 followed by 'A' gives
    // U+FFFD, then 'A'.
    default:
        ++p;
        codePoint = kReplacementChar;
        return true;
    }
}

int EncodeUtf8(uint32_t codePoint, char out[4])
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000))
        codePoint = kReplacementChar;
    if (codePoint < 0x80)
    {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    const int bytes = codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
    static constexpr unsigned char kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
    // The lead gets its marker bits and the top payload bits, each later byte six more: U+20AC
    // gives E2, 82, AC.
    out[0] = static_cast<char>(kLead[bytes] | (codePoint >> (6 * (bytes - 1))));
    for (int i = 1; i < bytes; ++i)
        out[i] = static_cast<char>(0x80 | ((codePoint >> (6 * (bytes - 1 - i))) & 0x3F));
    return bytes;
}

uint32_t DecodeUtf16(const WideChar*& p, const WideChar* end)
{
    // Read through uint16_t so that any wide character type yields 0..FFFF.
    const uint32_t unit = static_cast<uint16_t>(*p++);
    if (unit < 0xD800 || unit >= 0xE000)
        return unit;
    // Only a high surrogate with a unit after it can pair; that unit is used only when it is a low
    // surrogate, otherwise it is read again as the next character.
    if (unit < 0xDC00 && p < end)
    {
        const uint32_t low = static_cast<uint16_t>(*p);
        if (low >= 0xDC00 && low < 0xE000)
        {
            ++p;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return kReplacementChar;
}

int32_t
Utf8ToUtf16(const char* text, int32_t length, WideChar* out, int32_t outSize, EMalformedUtf8 policy)
{
    if (!text)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + (length < 0 ? std::strlen(text) : static_cast<size_t>(length));
    int32_t written = 0;
    // Not stopping when full, so the return is the whole text's need even when out holds less.
    return ConvertUtf8(p, end, out, outSize, policy, false, written);
}

int32_t Utf16ToUtf8(const WideChar* text, int32_t length, char* out, int32_t outSize)
{
    if (!text)
        return 0;
    const WideChar* end = text;
    if (length < 0)
        while (*end)
            ++end;
    else
        end = text + length;
    int32_t written = 0;
    return ConvertUtf16(text, end, out, outSize, false, written);
}

int32_t Utf8ToUtf16Prefix(const char* text, WideChar* out, int32_t outSize, EMalformedUtf8 policy)
{
    if (!out || outSize < 1)
        return 0;
    int32_t written = 0;
    if (text)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        // outSize - 1 keeps the last unit for the terminator.
        if (ConvertUtf8(p, p + std::strlen(text), out, outSize - 1, policy, true, written) < 0)
            written = -1;
    }
    // A refused text leaves out as an empty string, not a partial prefix.
    out[written < 0 ? 0 : written] = 0;
    return written;
}

int32_t Utf16ToUtf8Prefix(const WideChar* text, int32_t maxUnits, char* out, int32_t outSize)
{
    if (!out || outSize < 1)
        return 0;
    int32_t written = 0;
    if (text)
    {
        const WideChar* end = text;
        // Ends at maxUnits or at the first terminator, whichever comes first.
        while ((maxUnits < 0 || end - text < maxUnits) && *end)
            ++end;
        ConvertUtf16(text, end, out, outSize - 1, true, written);
    }
    out[written] = 0;
    return written;
}

const WideChar* Utf8ToWideBuffer(const char* text, HeapBuffer& buffer)
{
    // Counting pass: a null text counts 0, so the buffer then holds only the terminator.
    const int32_t units = Utf8ToUtf16(text, -1, nullptr, 0, EMalformedUtf8::Replace);
    const int32_t bytes = (units + 1) * static_cast<int32_t>(sizeof(WideChar));
    buffer.Resize(bytes);
    if (buffer.Size() != bytes)
    {
        buffer.Resize(0);
        return kEmptyWide;
    }
    auto* wide = static_cast<WideChar*>(buffer.Get());
    Utf8ToUtf16(text, -1, wide, units, EMalformedUtf8::Replace);
    wide[units] = 0;
    return wide;
}

const WideChar* Utf8ToUpperWideBuffer(const char* text, HeapBuffer& buffer)
{
    Utf8ToWideBuffer(text, buffer);
    auto* wide = static_cast<WideChar*>(buffer.Get());
    for (; wide && *wide; ++wide)
    {
        const auto unit = static_cast<uint16_t>(*wide);
        // Surrogate halves are skipped, so only characters of the basic plane are upper-cased.
        if (unit < 0xD800 || unit >= 0xE000)
            *wide = static_cast<WideChar>(std::towupper(static_cast<wint_t>(unit)));
    }
    return WideText(buffer);
}

void WideToUtf8(const WideChar* text, HeapString& out)
{
    // Cleared first, so every early return below leaves out empty.
    out.Set("");
    const int32_t bytes = Utf16ToUtf8(text, -1, nullptr, 0);
    if (bytes <= 0)
        return;
    HeapBuffer scratch(HeapString::kGranularity);
    scratch.Resize(bytes + 1);
    if (scratch.Size() != bytes + 1)
        return;
    auto* utf8 = static_cast<char*>(scratch.Get());
    Utf16ToUtf8(text, -1, utf8, bytes);
    utf8[bytes] = 0;
    out.Set(utf8);
}

int ClassifyUtf8(const char* text)
{
    if (!text)
        return 0;
    bool multiByte = false;
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;)
    {
        const unsigned char lead = *p;
        if (lead < 0x80)
        {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned char secondMin = 0x80;
        // Leads C2..DF, E0..EF and F0..F7 are accepted here; E0 and F0 need a higher second byte
        // (A0, 90), which turns away their overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            extra = 2;
            secondMin = lead == 0xE0 ? 0xA0 : 0x80;
        }
        else if (lead >= 0xF0 && lead <= 0xF7)
        {
            extra = 3;
            secondMin = lead == 0xF0 ? 0x90 : 0x80;
        }
        else
            return -1;
        // The terminator is not a continuation byte, so no check reads past it.
        for (int i = 1; i <= extra; ++i)
            if (!IsContinuation(p[i]) || (i == 1 && p[i] < secondMin))
                return -1;
        multiByte = true;
        p += extra + 1;
    }
    return multiByte ? 1 : 0;
}

void MakeExtendedLengthPath(WideChar* path)
{
    if (!path)
        return;
    size_t length = 0;
    while (path[length])
        ++length;
    if (length < 256)
        return;
    // \\?\ and \\.\ paths are in the extended or the device namespace already: another
    // prefix would only break them.
    if (path[0] == '\\' && path[1] == '\\' && (path[2] == '?' || path[2] == '.') && path[3] == '\\')
        return;

    static constexpr char kDrivePrefix[] = "\\\\?\\";
    static constexpr char kNetworkPrefix[] = "\\\\?\\UNC\\";
    const char* prefix = nullptr;
    size_t kept = 0; // leading characters of the path the prefix replaces
    // A drive path such as C:\dir keeps every character behind \\?\.
    if (path[1] == ':')
        prefix = kDrivePrefix;
    else if (path[0] == '\\' && path[1] == '\\')
    {
        prefix = kNetworkPrefix;
        kept = 2;
    }
    else
        return;

    const size_t prefixLength = std::strlen(prefix);
    // Source and target overlap, hence memmove; the + 1 moves the terminator too.
    std::memmove(path + prefixLength, path + kept, (length - kept + 1) * sizeof(WideChar));
    for (size_t i = 0; i < prefixLength; ++i)
        path[i] = static_cast<WideChar>(prefix[i]);
    for (WideChar* p = path + prefixLength; *p; ++p)
        if (*p == '/')
            *p = '\\';
}

} // namespace plugkit::canvas::platform
