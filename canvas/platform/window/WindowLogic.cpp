/*
 * Implements the window-free decisions of the Windows editor window: when a display tick runs, how
 * mouse, wheel, key and touch input becomes editor events, how device pixels map to editor units,
 * where a tooltip sits, how native menu items are labelled and found, and which characters a text
 * entry takes. The functions are stateless except for state the caller passes by reference and
 * keeps between calls. `DecideVBlankTick` and `SkipUntilAfterPaint` share one skip-until count. A
 * `TouchMap` carries each down touch's last event from one `ProcessTouchEntries` call to the next.
 * `FindMenuItemById` advances a running id offset.
 */
#include "canvas/platform/window/WindowLogic.h"

#include "plugkit/IParam.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace plugkit::canvas::platform
{

int DisplayTimerPeriodMs(int fps)
{
    if (fps <= 0)
        fps = 60;
    const int period = 1000 / fps;
    // Integer division first: 60 fps gives 16, which is under 20, so 15; 30 fps gives 33; 0 or
    // less is taken as 60, so 15.
    return period < 20 ? 15 : period;
}

TickAction DecideVBlankTick(int& skipUntil, int latest, int vblankCount)
{
    // A skip-until of 0 means none is pending. With skipUntil 12, a tick while latest is 11 is
    // skipped; once latest reaches 12 the count is cleared and the tick is judged.
    if (skipUntil != 0 && skipUntil > latest)
        return TickAction::Skip;
    skipUntil = 0;
    // Only the message whose count equals the latest count runs, so a backlog of queued blank
    // messages is not acted on.
    return vblankCount != latest ? TickAction::Stale : TickAction::Run;
}

int SkipUntilAfterPaint(int countAtStart, int latestAfter)
{
    // A paint starting at blank 5 that ends with latest 6 gives 7; one ending at 5 gives 0.
    return latestAfter != countAtStart ? latestAfter + 1 : 0;
}

float WheelNotches(int16_t rawDelta)
{
    return static_cast<float>(rawDelta / 120);
}

bool IsPenOrTouchExtraInfo(uintptr_t extraInfo)
{
    // The low eight bits are masked off, so any value in them matches.
    return (extraInfo & 0xFFFFFF00u) == 0xFF515700u;
}

IMouseModifiers MouseModifiersFromWParam(uintptr_t wParam, bool altDown)
{
    IMouseModifiers mod;
    mod.L = (wParam & 0x0001) != 0; // MK_LBUTTON
    mod.R = (wParam & 0x0002) != 0; // MK_RBUTTON
    mod.S = (wParam & 0x0004) != 0; // MK_SHIFT
    mod.C = (wParam & 0x0008) != 0; // MK_CONTROL
    mod.A = altDown;
    return mod;
}

bool KeyTextFromUnicode(int count, const WideChar* units, char utf8[5])
{
    // Zeroed first, so `utf8` is terminated and empty on every return, false included.
    std::memset(utf8, 0, 5);
    if (count == 0)
        return true;
    if (count < 0 || count > 2)
        return false;
    // One character: one unit, or a surrogate pair outside the basic plane.
    const WideChar* p = units;
    // `DecodeUtf16` advances `p`; it must consume every unit, so two basic-plane units, which are
    // two characters, fail. A decoded replacement character is refused as well.
    const uint32_t cp = DecodeUtf16(p, units + count);
    if (p != units + count || cp == kReplacementChar)
        return false;
    EncodeUtf8(cp, utf8);
    return true;
}

IBounds PixelRectToBounds(const PixelRect& r, float scale)
{
    // Rounds outward: pixels 3..9 at scale 2 give 1..5.
    return IBounds(std::floor(static_cast<float>(r.left) / scale),
                   std::floor(static_cast<float>(r.top) / scale),
                   std::ceil(static_cast<float>(r.right) / scale),
                   std::ceil(static_cast<float>(r.bottom) / scale));
}

PixelRect BoundsToPixelRect(const IBounds& r, float scale)
{
    PixelRect p;
    p.left = static_cast<int>(std::floor(r.L * scale));
    p.top = static_cast<int>(std::floor(r.T * scale));
    p.right = static_cast<int>(std::ceil(r.R * scale));
    p.bottom = static_cast<int>(std::ceil(r.B * scale));
    return p;
}

PixelRect PlaceTooltip(
    int width, int height, const PixelRect& control, int pointerX, const PixelRect& workArea)
{
    // The right edge is pulled back into the work area first; the outer max wins when the tooltip
    // is wider than the area, pinning it to the left edge.
    const int left = std::max(workArea.left, std::min(pointerX, workArea.right - width));
    int top = control.bottom + kTooltipGap;
    if (top + height > workArea.bottom)
        top = control.top - kTooltipGap - height;
    // This last clamp can move an above-placed tooltip back over the control when neither side has
    // room.
    top = std::max(workArea.top, std::min(top, workArea.bottom - height));
    return {left, top, left + width, top + height};
}

void CollectPaintBounds(
    const PixelRect* rects, int count, const PixelRect& box, float scale, DirtyRectList& out)
{
    // Null or a non-positive count falls back to the bounding box, so a paint always adds at least
    // one area.
    if (rects == nullptr || count <= 0)
    {
        out.Add(PixelRectToBounds(box, scale));
        return;
    }
    for (int i = 0; i < count; ++i)
        out.Add(PixelRectToBounds(rects[i], scale));
}

std::size_t TouchIdHash::operator()(int64_t id) const
{
    // FNV-1a offset basis and prime, over the id's bytes in memory order.
    uint64_t hash = 0xcbf29ce484222325ull;
    unsigned char bytes[sizeof id];
    std::memcpy(bytes, &id, sizeof id);
    for (unsigned char b : bytes)
    {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(hash);
}

void TouchBatch::Clear()
{
    down.clear();
    up.clear();
    moves.clear();
}

void ProcessTouchEntries(const TouchEntry* entries,
                         int count,
                         int originX,
                         int originY,
                         float scale,
                         TouchMap& map,
                         TouchBatch& out)
{
    for (int i = 0; i < count; ++i)
    {
        const TouchEntry& entry = entries[i];
        IMouseEvent event;
        // Integer division truncates to whole pixels before the origin and scale apply: x 51234,
        // origin 500, scale 2 gives 6.
        event.x = static_cast<float>(entry.x / 100 - originX) / scale;
        event.y = static_cast<float>(entry.y / 100 - originY) / scale;
        event.ms.touchID = entry.id;
        event.ms.touchRadius = (entry.mask & TouchEntry::kMaskContactArea) != 0
                                   ? static_cast<float>(entry.contactWidth)
                                   : 0.f;
        // Down, up and move are tested in that order; an entry with none of these flags gives no
        // event and leaves the map as it was.
        if (entry.flags & TouchEntry::kDown)
        {
            map[entry.id] = event;
            out.down.push_back(event);
        }
        else if (entry.flags & TouchEntry::kUp)
        {
            map.erase(entry.id);
            // Removing the touch means a later move with the same id starts with no delta.
            out.up.push_back(event);
        }
        else if (entry.flags & TouchEntry::kMove)
        {
            auto found = map.find(entry.id);
            if (found != map.end())
            {
                event.dX = event.x - found->second.x;
                event.dY = event.y - found->second.y;
            }
            map[entry.id] = event;
            out.moves.push_back(event);
        }
    }
}

std::string NativeMenuItemText(const char* text, int index, IPopupMenu::EPrefix prefix)
{
    if (text == nullptr)
        text = "";
    std::string numbered;
    const char* format = nullptr;
    switch (prefix)
    {
    case IPopupMenu::EPrefix::OneDigit:
        format = "%1d: %s";
        break;
    case IPopupMenu::EPrefix::TwoDigits:
        format = "%02d: %s";
        break;
    case IPopupMenu::EPrefix::ThreeDigits:
        format = "%03d: %s";
        break;
    default:
        break;
    }
    if (format != nullptr)
    {
        // The first call only measures; the buffer gets room for the terminator, which is then
        // dropped.
        const int size = std::snprintf(nullptr, 0, format, index + 1, text);
        numbered.resize(static_cast<std::size_t>(std::max(size, 0)) + 1);
        std::snprintf(numbered.data(), numbered.size(), format, index + 1, text);
        numbered.resize(numbered.size() - 1);
        // Cut after the 50th character; continuation bytes belong to the character before.
        int chars = 0;
        std::size_t end = 0;
        for (; end < numbered.size(); ++end)
        {
            const auto byte = static_cast<unsigned char>(numbered[end]);
            // Only lead bytes are counted, and the loop stops at the 51st one, so the 50th
            // character's continuation bytes are kept.
            if ((byte & 0xC0) != 0x80 && chars++ == kMaxMenuItemChars)
                break;
        }
        numbered.resize(end);
    }
    else
    {
        numbered = text;
    }

    // '&' is doubled after the cut, so the doubling never counts toward the 50 characters.
    std::string result;
    result.reserve(numbered.size() + 4);
    for (char c : numbered)
    {
        result.push_back(c);
        if (c == '&')
            result.push_back('&');
    }
    return result;
}

bool NativeMenuColumnBreak(int nItems, int itemsPerColumn, int index)
{
    // Item 0 never breaks; with 10 per column, items 10, 20 and so on start columns.
    return nItems < kMaxColumnBreakItems && itemsPerColumn > 0 && index > 0 &&
           index % itemsPerColumn == 0;
}

IPopupMenu* FindMenuItemById(int id, int& index, int& offset, IPopupMenu& menu)
{
    // A root of 3 items from offset 0 holds ids 0 to 2, and its first submenu of 2 items holds 3
    // and 4. On a miss `offset` ends past the whole subtree, so the next sibling continues the
    // numbering.
    const int start = offset;
    offset += menu.NItems();
    if (id >= start && id < offset)
    {
        index = id - start;
        return &menu;
    }
    for (int i = 0; i < menu.NItems(); ++i)
    {
        IPopupMenu* submenu = menu.GetItem(i)->GetSubmenu();
        if (submenu == nullptr)
            continue;
        if (IPopupMenu* found = FindMenuItemById(id, index, offset, *submenu))
            return found;
    }
    return nullptr;
}

bool TextEntryAcceptsChar(int paramType, char16_t ch)
{
    if (ch == u'\b')
        return true;
    const bool wholeNumber = ch == u'+' || ch == u'-' || (ch >= u'0' && ch <= u'9');
    switch (paramType)
    {
    case IParam::kTypeBool:
    case 2: // whole numbers
    case IParam::kTypeEnum:
        return wholeNumber;
    case IParam::kTypeDouble:
        return wholeNumber || ch == u'.';
    default:
        // Every other type, -1 included, takes any character.
        return true;
    }
}

} // namespace plugkit::canvas::platform
