/*
 * Checks the window layer's pure helpers with fixed tables of inputs and exact expected outputs,
 * so no window, device context or GL context is needed. The helpers turn raw platform values into
 * editor values: frame rates into timer periods, vertical-blank counts into paint decisions, wheel
 * and key messages into notches and UTF-8 text, device pixels into editor units, touch entries
 * into down, move and up batches, and menu data into native item texts and ids. Several tables end
 * with zero, negative, null or out-of-range rows that pin the fallback each helper takes.
 */
#include "canvas/platform/window/WindowLogic.h"

#include "plugkit/IParam.h"

#include <gtest/gtest.h>

#include <string>

namespace plugkit::canvas::platform
{
namespace
{

// 1000 ms divided by the rate and truncated gives 33 for 30 fps, 22 for 45 and 20 for 50; 60 and
// 51 fps give 15, and so do 0, negative rates and 1001, while 1 fps gives the full 1000.
TEST(FramePacing, TimerPeriodFollowsTheFrameRate)
{
    const struct
    {
        int fps;
        int period;
    } cases[] = {
        {30, 33}, {60, 15}, {45, 22}, {50, 20}, {51, 15}, {1, 1000}, {0, 15}, {-5, 15}, {1001, 15}};
    for (const auto& c : cases)
        EXPECT_EQ(DisplayTimerPeriodMs(c.fps), c.period) << c.fps << " fps";
}

// A skip value of 0 means no blank is awaited; a Skip decision leaves it as it is, and the Run at
// the awaited blank resets it to 0.
TEST(FramePacing, StaleAndSkippedTicksLeaveOnePaint)
{
    // Counts 7 and 8 both queued while the thread has counted 8: only the second paints.
    int skip = 0;
    EXPECT_EQ(DecideVBlankTick(skip, 8, 7), TickAction::Stale);
    EXPECT_EQ(DecideVBlankTick(skip, 8, 8), TickAction::Run);

    // A paint that began at blank 8 and ended after blank 9 waits for blank 10.
    skip = SkipUntilAfterPaint(8, 9);
    EXPECT_EQ(skip, 10);
    EXPECT_EQ(DecideVBlankTick(skip, 9, 9), TickAction::Skip);
    EXPECT_EQ(skip, 10);
    EXPECT_EQ(DecideVBlankTick(skip, 10, 10), TickAction::Run);
    EXPECT_EQ(skip, 0);

    // A paint within one blank asks for no skip.
    EXPECT_EQ(SkipUntilAfterPaint(12, 12), 0);
}

// Each notch is 120 raw units and the result is truncated toward zero, so 239 gives 1, -119 gives
// 0 and -32768 / 120 = -273.07 gives -273.
TEST(WindowInput, WheelDeltaCountsWholeNotches)
{
    const struct
    {
        int16_t raw;
        float notches;
    } cases[] = {{120, 1.f}, {-240, -2.f}, {60, 0.f}, {-119, 0.f}, {239, 1.f}, {-32768, -273.f}};
    for (const auto& c : cases)
        EXPECT_EQ(WheelNotches(c.raw), c.notches) << c.raw;
}

TEST(WindowInput, MouseModifiersAndPenSignature)
{
    // Bits 0x0001, 0x0004 and 0x0008 set L, S and C; the bool sets A, and 0x0002 alone sets R.
    const IMouseModifiers mod = MouseModifiersFromWParam(0x0001 | 0x0004 | 0x0008, true);
    EXPECT_TRUE(mod.L);
    EXPECT_FALSE(mod.R);
    EXPECT_TRUE(mod.S);
    EXPECT_TRUE(mod.C);
    EXPECT_TRUE(mod.A);
    EXPECT_TRUE(MouseModifiersFromWParam(0x0002, false).R);

    EXPECT_TRUE(IsPenOrTouchExtraInfo(0xFF515700));
    EXPECT_TRUE(IsPenOrTouchExtraInfo(0xFF515780)); // touch
    EXPECT_FALSE(IsPenOrTouchExtraInfo(0));
    // This value differs from the accepted ones only in its third byte and is rejected.
    EXPECT_FALSE(IsPenOrTouchExtraInfo(0xFF515600));
}

TEST(WindowInput, KeyTextIsUtf8OfOneCharacter)
{
    // Five bytes hold the longest UTF-8 sequence, four bytes, plus the terminator.
    char text[5];
    const WideChar a[] = {u'a'};
    ASSERT_TRUE(KeyTextFromUnicode(1, a, text));
    EXPECT_STREQ(text, "a");

    const WideChar eAcute[] = {u'\u00e9'};
    ASSERT_TRUE(KeyTextFromUnicode(1, eAcute, text));
    EXPECT_STREQ(text, "\xc3\xa9");

    const WideChar euro[] = {u'\u20ac'};
    ASSERT_TRUE(KeyTextFromUnicode(1, euro, text));
    EXPECT_STREQ(text, "\xe2\x82\xac");

    const WideChar emoji[] = {0xD83D, 0xDE00}; // U+1F600, one character in two units
    ASSERT_TRUE(KeyTextFromUnicode(2, emoji, text));
    EXPECT_STREQ(text, "\xf0\x9f\x98\x80");

    // No units at all still succeeds and yields an empty string.
    ASSERT_TRUE(KeyTextFromUnicode(0, nullptr, text));
    EXPECT_STREQ(text, "");

    const WideChar two[] = {u'`', u'a'}; // a dead key followed by a letter it cannot take
    EXPECT_FALSE(KeyTextFromUnicode(2, two, text));
    // A negative count marks a dead key, and two units that do not form one character are refused
    // too.
    EXPECT_FALSE(KeyTextFromUnicode(-1, a, text)); // a dead key
}

TEST(PaintRegions, PixelsWidenOutwardToEditorUnits)
{
    // Editor units from device pixels: left and top down, right and bottom up.
    const IBounds b = PixelRectToBounds({3, 4, 10, 11}, 1.5f);
    EXPECT_EQ(b.L, 2.f);
    EXPECT_EQ(b.T, 2.f);
    EXPECT_EQ(b.R, 7.f);
    EXPECT_EQ(b.B, 8.f);

    const PixelRect p = BoundsToPixelRect(IBounds(1.1f, 2.f, 3.1f, 4.5f), 2.f);
    EXPECT_EQ(p.left, 2);
    EXPECT_EQ(p.top, 4);
    EXPECT_EQ(p.right, 7);
    EXPECT_EQ(p.bottom, 9);
}

// Each rectangle is divided by the scale, so {20, 20, 30, 40} becomes L 10 and B 20; with no
// rectangles the box {0, 0, 30, 40} alone becomes R 15 and B 20.
TEST(PaintRegions, EveryRegionRectangleOrTheBoundingBox)
{
    const PixelRect rects[] = {{0, 0, 10, 10}, {20, 20, 30, 40}};
    const PixelRect box{0, 0, 30, 40};

    DirtyRectList each;
    CollectPaintBounds(rects, 2, box, 2.f, each);
    ASSERT_EQ(each.Size(), 2);
    EXPECT_EQ(each.Get(1).L, 10.f);
    EXPECT_EQ(each.Get(1).B, 20.f);

    DirtyRectList boxed; // the region's data did not fit
    CollectPaintBounds(nullptr, 0, box, 2.f, boxed);
    ASSERT_EQ(boxed.Size(), 1);
    EXPECT_EQ(boxed.Get(0).R, 15.f);
    EXPECT_EQ(boxed.Get(0).B, 20.f);
}

TEST(Touch, DownMoveAndUpInOneMessage)
{
    TouchMap map;
    TouchBatch batch;
    // Screen hundredths; the client origin is at screen (100, 50); total scale 2.
    const TouchEntry first[] = {
        {7, 30000, 15000, TouchEntry::kDown, TouchEntry::kMaskContactArea, 900},
        {8, 20000, 9000, TouchEntry::kDown, 0, 900},
    };
    // Entry 7: 30000 / 100 = 300 minus origin 100 = 200 pixels, over scale 2 = 100 units; y: 150 -
    // 50 = 100 pixels = 50 units. The radius is kept only when the contact-area mask is set, so
    // entry 8 gets 0, and touches never set L.
    ProcessTouchEntries(first, 2, 100, 50, 2.f, map, batch);
    ASSERT_EQ(batch.down.size(), 2u);
    EXPECT_EQ(batch.down[0].x, 100.f);
    EXPECT_EQ(batch.down[0].y, 50.f);
    EXPECT_EQ(batch.down[0].ms.touchID, 7);
    EXPECT_EQ(batch.down[0].ms.touchRadius, 900.f);
    EXPECT_EQ(batch.down[1].ms.touchRadius, 0.f);
    EXPECT_FALSE(batch.down[0].ms.L);
    EXPECT_EQ(map.size(), 2u);

    batch.Clear();
    const TouchEntry second[] = {
        {7, 30400, 15200, TouchEntry::kMove, 0, 0}, // moved 4, 2 pixels: 2, 1 units
        {8, 20000, 9000, TouchEntry::kUp, 0, 0},
        {9, 10000, 10000, TouchEntry::kMove, 0, 0}, // never went down
    };
    // Entry 7 now lies at 204 by 102 pixels, 102 by 51 units, so its delta is 2, 1; the unknown id
    // 9 still yields a move, with zero delta, and the up removes id 8 from the map.
    ProcessTouchEntries(second, 3, 100, 50, 2.f, map, batch);
    ASSERT_EQ(batch.moves.size(), 2u);
    EXPECT_EQ(batch.moves[0].dX, 2.f);
    EXPECT_EQ(batch.moves[0].dY, 1.f);
    EXPECT_EQ(batch.moves[1].dX, 0.f);
    EXPECT_EQ(batch.moves[1].dY, 0.f);
    ASSERT_EQ(batch.up.size(), 1u);
    EXPECT_EQ(batch.up[0].ms.touchID, 8);
    EXPECT_EQ(map.count(8), 0u);
    EXPECT_EQ(map.count(7), 1u);
}

// Only the 0x40 bit decides: 0x80 and 0x81 without it give false, and 0xC1 with it gives true.
TEST(Touch, MultiTouchNeedsTheMultiInputBitNotTheReadyBit)
{
    struct Case
    {
        int flags;
        bool multi;
    };
    // Bits of SM_DIGITIZER: 0x01 integrated touch, 0x40 multi-input, 0x80 ready.
    const Case cases[] = {{0x00, false}, {0x80, false}, {0x81, false}, {0x40, true}, {0xC1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(DigitizerTakesMultiTouch(c.flags), c.multi) << std::hex << c.flags;
}

TEST(Touch, IdHashIsFnv1aOfTheIdBytes)
{
    // FNV-1a of the bytes 01 00 00 00 00 00 00 00 (the id 1, little-endian).
    EXPECT_EQ(static_cast<uint64_t>(TouchIdHash{}(1)), 0x89cd31291d2aefa4ull);
}

// The tip's left edge is the pointer's x and its top is 2 pixels under the control. With no room
// under, its bottom goes 2 pixels above the control (960 - 2 - 40 = 918); a right edge past 1920
// shifts it left to 1720, a left edge below 0 shifts it to 0, and a control as tall as the area
// pins it to the top.
TEST(Tooltips, ATipShowsUnderItsControlAndStaysOnTheWorkArea)
{
    // A 200 x 40 tip on a 1920 x 1040 work area; a knob-sized control, the pointer in it.
    const PixelRect work{0, 0, 1920, 1040};
    const struct
    {
        PixelRect control;
        int pointerX;
        PixelRect tip;
        const char* what;
    } cases[] = {
        {{100, 300, 320, 434}, 150, {150, 436, 350, 476}, "under the control, from the pointer"},
        {{100, 960, 320, 1030}, 150, {150, 918, 350, 958}, "above it where there is no room under"},
        {{1800, 300, 1900, 434}, 1850, {1720, 436, 1920, 476}, "moved left to stay on the area"},
        {{-50, 300, 40, 434}, -20, {0, 436, 200, 476}, "moved right to stay on the area"},
        {{100, 0, 320, 1040},
         150,
         {150, 0, 350, 40},
         "at the top over a control as tall as the area"},
    };
    for (const auto& c : cases)
    {
        const PixelRect at = PlaceTooltip(200, 40, c.control, c.pointerX, work);
        EXPECT_EQ(at.left, c.tip.left) << c.what;
        EXPECT_EQ(at.top, c.tip.top) << c.what;
        EXPECT_EQ(at.right, c.tip.right) << c.what;
        EXPECT_EQ(at.bottom, c.tip.bottom) << c.what;
    }
}

// The number is the index plus one, padded to the prefix's digits but never cut, so index 9 with
// one digit shows "10". Each & is doubled so the menu shows it literally, and the whole text,
// prefix included, is cut to 50 characters: 4 + 46.
TEST(NativeMenus, ItemTextsAreNumberedCutAndEscaped)
{
    using P = IPopupMenu::EPrefix;
    const std::string fifty(50, 'x');
    const std::string sixty(60, 'a');
    const struct
    {
        const char* text;
        int index;
        P prefix;
        std::string shown;
    } cases[] = {
        {"Hall", 0, P::None, "Hall"},
        {"Hall", 0, P::OneDigit, "1: Hall"},
        {"Hall", 1, P::TwoDigits, "02: Hall"},
        {"Hall", 2, P::ThreeDigits, "003: Hall"},
        {"Rock & Roll", 0, P::None, "Rock && Roll"},
        {"A&B", 3, P::TwoDigits, "04: A&&B"},
        {fifty.c_str(), 0, P::TwoDigits, "01: " + std::string(46, 'x')},
        {nullptr, 0, P::OneDigit, "1: "},
        {sixty.c_str(), 9, P::OneDigit, "10: " + std::string(46, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NativeMenuItemText(c.text, c.index, c.prefix), c.shown) << c.shown;

    // Cut after 50 characters, never inside one: 46 two-byte letters fit after "01: ".
    std::string accented;
    for (int i = 0; i < 60; ++i)
        accented += "\xc3\xa9";
    const std::string shown = NativeMenuItemText(accented.c_str(), 0, P::TwoDigits);
    EXPECT_EQ(shown.size(), 4u + 46u * 2u);
    EXPECT_EQ(shown.substr(shown.size() - 2), "\xc3\xa9");
}

// Items 10 and 20 of 25 start new columns at 10 per column; at 1280 items no break is made while
// 1279 still breaks, and 0 per column never breaks.
TEST(NativeMenus, ColumnBreaks)
{
    std::string breaks;
    for (int i = 0; i < 25; ++i)
        if (NativeMenuColumnBreak(25, 10, i))
            breaks += std::to_string(i) + " ";
    EXPECT_EQ(breaks, "10 20 ");
    EXPECT_FALSE(NativeMenuColumnBreak(1280, 10, 10));
    EXPECT_TRUE(NativeMenuColumnBreak(1279, 10, 10));
    EXPECT_FALSE(NativeMenuColumnBreak(25, 0, 10));
}

// Ids number the root's items first (0 to 2), then the submenu's (3 and 4), then its own submenu's
// (5); ids past the last item or below zero find no menu.
TEST(NativeMenus, IdsRunOverTheTree)
{
    // Three items, the second opening a two-item submenu that has a submenu of its own.
    IPopupMenu root("", {"a", "b", "c"});
    auto* sub = new IPopupMenu("", {"b1", "b2"});
    auto* subsub = new IPopupMenu("", {"x"});
    sub->GetItem(0)->SetSubmenu(subsub);
    root.GetItem(1)->SetSubmenu(sub);

    const struct
    {
        int id;
        IPopupMenu* menu;
        int index;
    } cases[] = {{0, &root, 0},
                 {2, &root, 2},
                 {3, sub, 0},
                 {4, sub, 1},
                 {5, subsub, 0},
                 {6, nullptr, -1},
                 {-1, nullptr, -1}};
    for (const auto& c : cases)
    {
        int index = -1;
        int offset = 0;
        EXPECT_EQ(FindMenuItemById(c.id, index, offset, root), c.menu) << c.id;
        if (c.menu != nullptr)
        {
            EXPECT_EQ(index, c.index) << c.id;
        }
    }
}

// Doubles keep digits, signs and the point but drop e and the space; enum, bool and type 2 also
// drop the point, while kTypeNone and -1 keep everything. Backspace passes for every type.
TEST(NativeTextEntryFilter, CharactersByParameterType)
{
    const std::u16string typed = u"-1.5e3+ ";
    const struct
    {
        int type;
        std::u16string kept;
    } cases[] = {
        {IParam::kTypeDouble, u"-1.53+"},
        {IParam::kTypeEnum, u"-153+"},
        {IParam::kTypeBool, u"-153+"},
        {2, u"-153+"},
        {IParam::kTypeNone, typed},
        {-1, typed},
    };
    for (const auto& c : cases)
    {
        std::u16string kept;
        for (char16_t ch : typed)
        {
            if (TextEntryAcceptsChar(c.type, ch))
                kept += ch;
        }
        EXPECT_EQ(kept, c.kept) << c.type;
        EXPECT_TRUE(TextEntryAcceptsChar(c.type, u'\b'));
    }
}

} // namespace
} // namespace plugkit::canvas::platform
