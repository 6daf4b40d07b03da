/*
 * Exercises the reverb editor's layout and controls through the shared fixture: the order and
 * bounds of the attached controls, the knob grid of each page, page switching, disabled states,
 * knob keys and the typed value entry. Tests reach controls either by attachment index or by
 * bounds through ControlAt, drive them with clicks, keys or raw mouse events, then check the
 * plugin's parameters through Param. Parameter changes made with SetParam reach the controls only
 * after Frame runs, so Frame follows them before any state is checked. Indices rest on a fixed
 * layout: 14 leading controls, a knob and its entry partner per knob parameter, then 8 trailing
 * controls.
 */
#include "canvas/ICornerResizerControl.h"
#include "canvas/ITextEntryControl.h"
#include "plugin/editor/EditorPalette.h"
#include "plugin/editor/EditorTexts.h"
#include "tests/plugin/editor/EditorFixture.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace lumenfall::test
{
namespace
{

using namespace lumenfall::editor;

// Turns a ParamId into the plain index that GetParamIdx reports, so it can be compared with the -1
// of controls bound to no parameter.
int Idx(ParamId param)
{
    return static_cast<int>(param);
}

using EditorLayout = EditorFixture;

// The corner grip is drawn in the palette's colours: the outline colour at rest, teal under the
// mouse and amber while the editor is being resized.
TEST_F(EditorLayout, CornerGripTakesThePalettesColours)
{
    IControl* grip = canvas->GetCornerResizer();
    ASSERT_NE(grip, nullptr);
    // Builds the exact FillTriangle prefix for one ARGB colour and passes only if the grip's
    // drawing contains a single triangle filled with it.
    const auto filledWith = [&](const plugkit::canvas::IArgbColor& c)
    {
        char prefix[48];
        std::snprintf(prefix, sizeof(prefix), "FillTriangle %d %d %d %d ", c.A, c.R, c.G, c.B);
        return Lines(DrawOnly(grip), prefix).size() == 1;
    };
    EXPECT_TRUE(filledWith(kColorLine));
    // Hovering at the grip's centre switches it to the teal state; the resize gesture then starts
    // while the hover is still set, so amber must win over teal.
    grip->OnMouseOver(grip->GetRECT().MW(), grip->GetRECT().MH(), {});
    EXPECT_TRUE(filledWith(kColorTeal));
    canvas->StartResizeGesture();
    EXPECT_TRUE(filledWith(kColorAmber));
}

// The fixed controls in attachment order: the toolkit draws in that order, so the backdrop
// comes first and the display lies between the model menu and the meters.
TEST_F(EditorLayout, FixedControlsAreAttachedInOrderWithTheirBounds)
{
    // The last four entries are a row from y 324 to 358, each 161 wide at a 171 pitch: left edges
    // 390, 561, 732 and 903.
    const IBounds head[] = {kBackdropBounds,
                            kBrandBounds,
                            kModelMenuBounds,
                            kPresetMenuBounds,
                            kABButtonBounds,
                            kCopyButtonBounds,
                            kDisplayBounds,
                            kMetersBounds,
                            kBasicButtonBounds,
                            kAdvancedButtonBounds,
                            {390.f, 324.f, 551.f, 358.f},
                            {561.f, 324.f, 722.f, 358.f},
                            {732.f, 324.f, 893.f, 358.f},
                            {903.f, 324.f, 1064.f, 358.f}};
    // These follow all knob pairs, so the first of them sits at index 14 + 2 * 26 = 66.
    const IBounds tail[] = {kGroupNoteBounds,
                            kHelpPanelBounds,
                            kFreezeButtonBounds,
                            kWetSoloButtonBounds,
                            kBypassButtonBounds,
                            kSyncButtonBounds,
                            kDivisionMenuBounds,
                            kSupportButtonBounds};
    constexpr int kKnobs = 26;
    // Each knob counts twice because its typed-entry partner is attached right after it: 14 + 52 +
    // 8 = 74 controls.
    ASSERT_EQ(canvas->NControls(), 14 + 2 * kKnobs + 8);
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(canvas->GetControl(i)->GetRECT(), head[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(canvas->GetControl(14 + 2 * kKnobs + i)->GetRECT(), tail[i]) << i;

    // Among the first eight controls only index 2, the model menu, is bound to a parameter.
    const int parameterOf[] = {-1, -1, Idx(ParamId::ReverbType), -1, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(canvas->GetControl(i)->GetParamIdx(), parameterOf[i]) << i;
    EXPECT_EQ(canvas->GetControl(14 + 2 * kKnobs + 2)->GetParamIdx(), Idx(ParamId::Freeze));
    EXPECT_EQ(canvas->GetControl(14 + 2 * kKnobs + 5)->GetParamIdx(), Idx(ParamId::PreDelaySync));
    EXPECT_EQ(canvas->GetControl(14 + 2 * kKnobs + 6)->GetParamIdx(), Idx(ParamId::NoteDivision));
    // The backdrop (0), the display (6), the meters (7), the group note (66) and the help panel
    // (67) let mouse events pass through.
    for (const int passive : {0, 6, 7, 14 + 2 * kKnobs, 14 + 2 * kKnobs + 1})
        EXPECT_TRUE(canvas->GetControl(passive)->GetIgnoreMouse()) << passive;
    EXPECT_NE(canvas->GetCornerResizer(), nullptr);
    EXPECT_NE(canvas->GetTextEntryControl(), nullptr);

    // Tooltips: the parameter's help sentence on menus and toggles, the brand's and the preset
    // menu's own, none on the buttons that edit no parameter.
    const auto help = [](ParamId id) { return ParamHelpTexts[static_cast<std::size_t>(id)]; };
    // An empty string here means the control is expected to carry an empty tooltip.
    const struct
    {
        IBounds bounds;
        const char* tooltip;
    } tooltips[] = {{kBrandBounds, kBrandTooltip},
                    {kModelMenuBounds, help(ParamId::ReverbType)},
                    {kPresetMenuBounds, kPresetTooltip},
                    {kABButtonBounds, ""},
                    {kBasicButtonBounds, ""},
                    {kFreezeButtonBounds, help(ParamId::Freeze)},
                    {kWetSoloButtonBounds, help(ParamId::WetSolo)},
                    {kBypassButtonBounds, help(ParamId::Bypass)},
                    {kSyncButtonBounds, help(ParamId::PreDelaySync)},
                    {kDivisionMenuBounds, help(ParamId::NoteDivision)}};
    for (const auto& t : tooltips)
    {
        // Asserting first keeps the next line from dereferencing a null control when nothing lies
        // at those bounds.
        ASSERT_NE(ControlAt(t.bounds), nullptr);
        EXPECT_STREQ(ControlAt(t.bounds)->GetTooltip(), t.tooltip)
            << t.bounds.L << "," << t.bounds.T;
    }
    EXPECT_EQ(canvas->GetMinScale(), kMinEditorScale);
    EXPECT_EQ(canvas->GetMaxScale(), kMaxEditorScale);
}

// Each knob follows the grid of its page and is followed by its invisible typed-entry partner.
TEST_F(EditorLayout, KnobsFollowTheGridOfTheirPage)
{
    // Starts after the 14 leading controls and advances by two per parameter, knob then entry; j
    // restarts for each group because KnobBounds places cells within a group's own grid.
    int index = 14;
    for (const KnobGroup& group : kKnobGroups)
    {
        int j = 0;
        for (const ParamId param : group.params)
        {
            IControl* knob = canvas->GetControl(index++);
            IControl* entry = canvas->GetControl(index++);
            EXPECT_EQ(knob->GetParamIdx(), Idx(param));
            EXPECT_EQ(knob->GetRECT(), KnobBounds(j++, group.perRow, group.cellWidth));
            EXPECT_STREQ(knob->GetTooltip(), ParamHelpTexts[static_cast<std::size_t>(param)]);
            // The entry partner has empty bounds, ignores the mouse and edits no parameter, so it
            // can only be reached through its knob.
            EXPECT_TRUE(entry->GetRECT().Empty());
            EXPECT_TRUE(entry->GetIgnoreMouse());
            EXPECT_EQ(entry->GetParamIdx(), -1);
        }
    }
    const IControl* mix = Knob(ParamId::Mix);
    ASSERT_NE(mix, nullptr);
    // A fixed check of one result: the Mix knob spans 219 by 134.
    EXPECT_EQ(mix->GetRECT(), (IBounds{826.f, 369.f, 1045.f, 503.f}));
}

/// Which knobs show: exactly those of `section`.
void ExpectPage(const EditorFixture& f, int section)
{
    // Every knob of every group is checked, so a knob shown on a second page fails too; the
    // message names the parameter and the page.
    for (const KnobGroup& group : kKnobGroups)
        for (const ParamId param : group.params)
            EXPECT_EQ(f.Knob(param)->IsHidden(), group.section != section)
                << engine::ParamName(param) << " on page " << section;
}

TEST_F(EditorLayout, SectionButtonsChangeThePage)
{
    // The group note and the group buttons belong to the advanced pages and must be hidden on
    // BASIC.
    IControl* note = ControlAt(kGroupNoteBounds);
    IControl* firstGroupButton = ControlAt(GroupButtonBounds(0));
    ASSERT_NE(note, nullptr);
    ASSERT_NE(firstGroupButton, nullptr);
    const struct
    {
        IBounds button;
        int page;
    } steps[] = {
        {kAdvancedButtonBounds, kSectionSpace}, // ADVANCED starts on SPACE
        {GroupButtonBounds(2), kSectionLevelDuck},
        {kBasicButtonBounds, kSectionBasic},
        {kAdvancedButtonBounds, kSectionLevelDuck}, // and returns to the group shown last
        {GroupButtonBounds(3), kSectionSpecial},
        {GroupButtonBounds(1), kSectionTailMotion},
    };
    // The editor opens on the BASIC page.
    ExpectPage(*this, kSectionBasic);
    EXPECT_TRUE(note->IsHidden());
    EXPECT_TRUE(firstGroupButton->IsHidden());
    for (const auto& step : steps)
    {
        // The steps run in order and depend on each other: the fourth one only passes because the
        // second chose the level/duck group before BASIC was shown.
        Click(step.button);
        ExpectPage(*this, step.page);
        EXPECT_EQ(note->IsHidden(), step.page == kSectionBasic);
        EXPECT_EQ(firstGroupButton->IsHidden(), step.page == kSectionBasic);
    }
}

// The disabled states follow parameter values set behind the editor's back.
TEST_F(EditorLayout, DisabledControlsFollowTheValuesWithoutNotification)
{
    // Pre-delay sync switches between two controls: sync off enables the pre-delay knob and
    // disables the division menu, sync on does the reverse.
    IControl* division = ControlAt(kDivisionMenuBounds);
    ASSERT_NE(division, nullptr);
    EXPECT_FALSE(Knob(ParamId::PreDelay)->IsDisabled());
    EXPECT_TRUE(division->IsDisabled());
    SetParam(ParamId::PreDelaySync, 1.0);
    // SetParam does not notify the editor; only this frame makes the controls pick up the new
    // value.
    Frame();
    EXPECT_TRUE(Knob(ParamId::PreDelay)->IsDisabled());
    EXPECT_FALSE(division->IsDisabled());
    SetParam(ParamId::PreDelaySync, 0.0);
    Frame();
    EXPECT_FALSE(Knob(ParamId::PreDelay)->IsDisabled());
    EXPECT_TRUE(division->IsDisabled());

    // Gate length, envelope shape and gate release are enabled only for Gated and Reverse, shimmer
    // amount only for Shimmer; ending on Plate turns both off again.
    const struct
    {
        engine::ReverbModel model;
        bool envelope;
        bool shimmer;
    } models[] = {{engine::ReverbModel::Hall, false, false},
                  {engine::ReverbModel::Gated, true, false},
                  {engine::ReverbModel::Reverse, true, false},
                  {engine::ReverbModel::Shimmer, false, true},
                  {engine::ReverbModel::Plate, false, false}};
    for (const auto& m : models)
    {
        // The model's enum value is the ReverbType parameter value.
        SetParam(ParamId::ReverbType, static_cast<double>(m.model));
        Frame();
        for (const ParamId gate :
             {ParamId::GateLength, ParamId::EnvelopeShape, ParamId::GateRelease})
            EXPECT_EQ(Knob(gate)->IsDisabled(), !m.envelope) << static_cast<int>(m.model);
        EXPECT_EQ(Knob(ParamId::ShimmerAmount)->IsDisabled(), !m.shimmer);
        EXPECT_FALSE(Knob(ParamId::Decay)->IsDisabled());
        // Decay and the model menu stay enabled for every model.
        EXPECT_FALSE(ControlAt(kModelMenuBounds)->IsDisabled());
    }
}

TEST_F(EditorLayout, DisabledKnobsIgnoreClicksAndKeys)
{
    // Syncing disables the pre-delay knob before any input is tried.
    SetParam(ParamId::PreDelaySync, 1.0);
    Frame();
    IControl* preDelay = Knob(ParamId::PreDelay);
    const double before = Param(ParamId::PreDelay);
    // A click in the value box would otherwise open the typed entry; on a disabled knob no control
    // owns the entry.
    Click(ValueZone(preDelay->GetRECT()));
    EXPECT_EQ(canvas->GetTextEntryOwner(), nullptr);
    preDelay->OnMouseDblClick(preDelay->GetRECT().MW(), preDelay->GetRECT().MH(), {});
    plugkit::canvas::IKeyEvent up;
    up.VK = plugkit::canvas::kVK_UP;
    // The key is reported as not handled, and the final check shows that neither clicks nor keys
    // changed the value.
    EXPECT_FALSE(preDelay->OnKeyDown(0.f, 0.f, up));
    EXPECT_EQ(Param(ParamId::PreDelay), before);
}

TEST_F(EditorLayout, KnobKeysStepTheValueWithinItsRange)
{
    IControl* mix = Knob(ParamId::Mix);
    plugkit::canvas::IKeyEvent key;
    key.VK = plugkit::canvas::kVK_UP;
    EXPECT_TRUE(mix->OnKeyDown(0.f, 0.f, key));
    // Up adds a step of 1, giving 26; with Shift held, Left takes off 0.1 to give 25.9, and Home
    // lands on 25.
    EXPECT_NEAR(Param(ParamId::Mix), 26.0, 1e-9);
    key.S = true;
    key.VK = plugkit::canvas::kVK_LEFT;
    EXPECT_TRUE(mix->OnKeyDown(0.f, 0.f, key));
    EXPECT_NEAR(Param(ParamId::Mix), 25.9, 1e-9);
    key.VK = plugkit::canvas::kVK_HOME;
    EXPECT_TRUE(mix->OnKeyDown(0.f, 0.f, key));
    EXPECT_NEAR(Param(ParamId::Mix), 25.0, 1e-9);
    SetParam(ParamId::Mix, 99.95);
    // The knob steps from its own value, so it is synced with the parameter set behind its back
    // before the next key.
    mix->SetValueFromDelegate(plugin->GetParam(Idx(ParamId::Mix))->GetNormalized());
    key.VK = plugkit::canvas::kVK_RIGHT;
    EXPECT_TRUE(mix->OnKeyDown(0.f, 0.f, key));
    // With Shift still held, Right from 99.95 would reach 100.05; the value stops exactly at the
    // range's top, 100.
    EXPECT_EQ(Param(ParamId::Mix), 100.0);
    key.VK = 'A';
    // A key the knob does not use returns false, leaving it to the rest of the editor.
    EXPECT_FALSE(mix->OnKeyDown(0.f, 0.f, key));
}

/// Opens the typed entry of `param`'s knob with a click in its value box; returns the field.
plugkit::canvas::ITextEntryControl* OpenEntry(EditorFixture& f, IControl* knob)
{
    // The canvas holds a single text entry control, which the click in the value box opens for
    // this knob.
    f.Click(ValueZone(knob->GetRECT()));
    return f.canvas->GetTextEntryControl();
}

// The entry opens with the value as set, not as the value box rounds it: -0.001 % shows as
// "0 %" but opens as "-0.001".
TEST_F(EditorLayout, TypedEntryStartsWithTheValueAsSet)
{
    // The float literals reach the parameter with their float rounding; the expected texts show
    // that the entry prints them as typed, e.g. 2.4f opens as "2.4".
    const struct
    {
        int page;
        ParamId param;
        double value;
        const char* text;
    } cases[] = {{kSectionBasic, ParamId::Decay, 2.4f, "2.4"},
                 {kSectionTailMotion, ParamId::ModulationRate, 0.35f, "0.35"},
                 {kSectionTailMotion, ParamId::TrebleDecay, 0.65f, "0.65"},
                 {kSectionSpace, ParamId::HighCut, 16000.0, "16000"},
                 {kSectionBasic, ParamId::Tone, -0.001, "-0.001"}};
    for (const auto& c : cases)
    {
        // Switches to the case's page before its knob is clicked.
        ShowPage(c.page);
        SetParam(c.param, c.value);
        IControl* knob = Knob(c.param);
        knob->SetValueFromDelegate(plugin->GetParam(Idx(c.param))->GetNormalized());
        plugkit::canvas::ITextEntryControl* field = OpenEntry(*this, knob);
        ASSERT_TRUE(field->IsEditing()) << engine::ParamName(c.param);
        EXPECT_EQ(field->GetEditText(), c.text);
        // The open field covers the knob's value box exactly.
        EXPECT_EQ(field->GetRECT(), ValueZone(knob->GetRECT()));
        // Cancelling closes the field without writing, so the next case opens a fresh entry.
        field->CancelEntry();
    }
}

/// Types `text` into the open field key by key, then Return.
void Type(plugkit::canvas::ITextEntryControl& field, const char* text)
{
    for (const char* c = text; *c != '\0'; ++c)
    {
        plugkit::canvas::IKeyEvent key;
        // Letters are sent with upper-case key codes while utf8 carries the character itself.
        key.VK = *c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c;
        key.utf8[0] = *c;
        field.OnKeyDown(0.f, 0.f, key);
    }
    plugkit::canvas::IKeyEvent enter;
    enter.VK = plugkit::canvas::kVK_RETURN;
    field.OnKeyDown(0.f, 0.f, enter);
}

// A value dragged to more digits than the box shows opens with all of them, so Return on the
// untouched entry leaves the value as the engine and the state see it, a float.
TEST_F(EditorLayout, ReturnOnAnUntouchedEntryKeepsADraggedValue)
{
    IControl* decay = Knob(ParamId::Decay);
    const IBounds r = decay->GetRECT();
    plugkit::canvas::IMouseEvent e;
    e.x = r.MW();
    // Presses on the knob, then drags upward by 3, 1.5 and 2.25 pixels, 6.75 in all, which raises
    // the decay above its 2.4 start.
    e.y = r.T + 61.f;
    e.ms.L = true;
    canvas->OnMouseDown({e});
    for (const float dy : {-3.f, -1.5f, -2.25f})
    {
        e.y += dy;
        e.dY = dy;
        canvas->OnMouseDrag({e});
    }
    canvas->OnMouseUp({e});
    Frame();
    // The check is done in float, the precision the test's comment gives for the engine and the
    // state.
    const float dragged = static_cast<float>(Param(ParamId::Decay));
    ASSERT_GT(dragged, 2.4f);

    plugkit::canvas::ITextEntryControl* field = OpenEntry(*this, decay);
    ASSERT_TRUE(field->IsEditing());
    const std::string text = field->GetEditText();
    // Counts the digits after the decimal point; "2.5125" gives 6 - 1 - 1 = 4, more than 3.
    EXPECT_GT(text.size() - text.find('.') - 1, 3u) << text; // more than the step's decimals
    // An empty text sends only Return, committing the entry untouched.
    Type(*field, "");
    EXPECT_FALSE(field->IsEditing());
    EXPECT_EQ(static_cast<float>(Param(ParamId::Decay)), dragged) << text;
}

TEST_F(EditorLayout, TypedEntryAppliesUnitsAndRejectsWhatItCannotRead)
{
    ShowPage(kSectionSpace);
    plugkit::canvas::ITextEntryControl* typed = OpenEntry(*this, Knob(ParamId::HighCut));
    Type(*typed, "3 k"); // the opening selection is replaced by what is typed
    EXPECT_FALSE(typed->IsEditing());
    // The "k" suffix multiplies by a thousand: "3 k" becomes 3000.
    EXPECT_EQ(Param(ParamId::HighCut), 3000.0);
    ShowPage(kSectionBasic);

    IControl* decay = Knob(ParamId::Decay);
    plugkit::canvas::ITextEntryControl* field = OpenEntry(*this, decay);
    field->SetEditText("250 ms");
    field->CommitEntry();
    // The ms unit is converted into the parameter's own unit, giving 0.25.
    EXPECT_NEAR(Param(ParamId::Decay), 0.25, 1e-9);
    // The commit also moves the knob to the parameter's new normalized value.
    EXPECT_NEAR(decay->GetValue(), plugin->GetParam(Idx(ParamId::Decay))->GetNormalized(), 1e-12);

    // An entry beyond the range lands on the range's end.
    field = OpenEntry(*this, Knob(ParamId::PreDelay));
    field->SetEditText("99999 ms");
    field->CommitEntry();
    // 99999 ms lies above the pre-delay range and is clamped to its top, 500.
    EXPECT_EQ(Param(ParamId::PreDelay), 500.0);

    // A right press in the value box, whether the editor routes it to the knob or not, opens
    // no entry and changes nothing.
    const IBounds box = ValueZone(decay->GetRECT());
    plugkit::canvas::IMouseEvent right;
    right.x = box.MW();
    right.y = box.MH();
    right.ms.R = true;
    // The right press is sent both through the canvas and straight to the knob, covering both
    // routes.
    canvas->OnMouseDown({right});
    canvas->OnMouseUp({right});
    decay->OnMouseDown(box.MW(), box.MH(), right.ms);
    decay->OnMouseUp(box.MW(), box.MH(), right.ms);
    Frame();
    EXPECT_EQ(canvas->GetTextEntryOwner(), nullptr);
    EXPECT_NEAR(Param(ParamId::Decay), 0.25, 1e-9);

    // Each rejected text leaves the decay at 0.25: an unknown unit, a comma followed by three
    // digits, infinity, a number beyond double range and an empty entry.
    for (const char* rejected : {"3 kh", "1,250", "inf", "1e400", ""})
    {
        field = OpenEntry(*this, decay);
        field->SetEditText(rejected);
        field->CommitEntry();
        EXPECT_NEAR(Param(ParamId::Decay), 0.25, 1e-9) << rejected;
    }

    // A decimal comma that can mean nothing else is the decimal mark.
    field = OpenEntry(*this, decay);
    field->SetEditText("1,5");
    // With a single digit after it the comma cannot group thousands, so "1,5" reads as 1.5.
    field->CommitEntry();
    EXPECT_NEAR(Param(ParamId::Decay), 1.5, 1e-6);
}

} // namespace
} // namespace lumenfall::test
