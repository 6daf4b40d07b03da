/*
 * Builds the editor's controls on a canvas and switches which of them are visible per section.
 * LayoutEditor creates one ViewState, hands it to the controls that take it, and attaches every
 * control. It records in the state each control whose visibility depends on the section, then
 * opens the basic section. SelectSection later walks that list to hide or show each entry, and it
 * updates the help text the same way.
 */
#include "plugin/editor/LayoutEditor.h"

#include "canvas/ICanvas.h"
#include "canvas/IControl.h"
#include "plugin/editor/EditorControls.h"
#include "plugin/editor/EditorPalette.h"

#include <memory>

namespace lumenfall::editor
{
namespace
{

using plugkit::canvas::EUIResizerMode;

/// Attaches `control`; a refused one is destroyed. Returns the control, or null.
IControl* Attach(ICanvas& g, IControl* control)
{
    if (control == nullptr)
        return nullptr;
    // A null result means the canvas refused the control, so it is destroyed here rather than left
    // without an owner.
    if (g.AttachControl(control) == nullptr)
    {
        plugkit::canvas::DestroyControl(control);
        return nullptr;
    }
    return control;
}

void Register(ViewState& state, IControl* control, int section)
{
    // A null control, such as one Attach refused, is skipped, so SelectSection never calls Hide on
    // it.
    if (control != nullptr)
        state.sectionControls.push_back({control, section});
}

int Index(ParamId id)
{
    return static_cast<int>(id);
}

} // namespace

void SelectSection(ViewState& state, int section, ICanvas& g)
{
    state.section = section;
    // Only sections numbered above kSectionBasic are kept as the last advanced section; selecting
    // the basic section leaves it as it was.
    if (section > kSectionBasic)
        state.lastAdvancedSection = section;
    for (const SectionControl& entry : state.sectionControls)
        entry.control->Hide(IsHiddenInSection(entry.section, section));
    state.helpTitle = SectionHelpTitle(section);
    state.helpBody = SectionHelpBody(section);
    // Every control is redrawn, not only the ones hidden or shown, because the help text changed
    // too.
    g.SetAllControlsDirty();
}

void LayoutEditor(ICanvas& g, EditorPlugin& plug)
{
    const auto state = std::make_shared<ViewState>();

    g.EnableTooltips(true);
    g.SetScaleConstraints(kMinEditorScale, kMaxEditorScale);
    g.AttachTextEntryControl();
    g.LoadFont(kFontId, kFontFile);

    Attach(g, MakeBackdrop(state));
    Attach(g, MakeBrand(g.LoadSvg(kLogoFile, "px", 72.f), state));
    Attach(g, MakeEnumMenu(kModelMenuBounds, ParamId::ReverbType, state));
    Attach(g, MakePresetMenu(plug, state));
    Attach(g, MakeButton(kABButtonBounds, "A", plug, state, ButtonMode::ABSwitch));
    Attach(g, MakeButton(kCopyButtonBounds, "COPY", plug, state, ButtonMode::CopySettings));
    Attach(g, MakeSpatialDisplay());
    Attach(g, MakeMeters(plug));
    Attach(g,
           MakeButton(kBasicButtonBounds,
                      "BASIC",
                      plug,
                      state,
                      ButtonMode::Section,
                      plugkit::canvas::kNoParameter,
                      kSectionBasic));
    Attach(g, MakeButton(kAdvancedButtonBounds, "ADVANCED", plug, state, ButtonMode::Advanced));
    // Button i opens section kSectionSpace + i. The buttons are registered under
    // kAllAdvancedSections, so SelectSection decides their visibility.
    for (int i = 0; i < static_cast<int>(kGroupButtonLabels.size()); ++i)
        Register(*state,
                 Attach(g,
                        MakeButton(GroupButtonBounds(i),
                                   kGroupButtonLabels[static_cast<std::size_t>(i)],
                                   plug,
                                   state,
                                   ButtonMode::Section,
                                   plugkit::canvas::kNoParameter,
                                   kSectionSpace + i)),
                 kAllAdvancedSections);

    for (const KnobGroup& group : kKnobGroups)
    {
        // j restarts for each group; it is the knob's position within its own group, which
        // KnobBounds turns into a cell using perRow and cellWidth.
        int j = 0;
        for (const ParamId param : group.params)
            Register(*state,
                     AttachKnob(g, KnobBounds(j++, group.perRow, group.cellWidth), param, state),
                     group.section);
    }
    Register(*state, Attach(g, MakeGroupNote(state)), kAllAdvancedSections);

    Attach(g, MakeContextHelp(state));
    const struct
    {
        IBounds bounds;
        ParamId param;
    } toggles[] = {{kFreezeButtonBounds, ParamId::Freeze},
                   {kWetSoloButtonBounds, ParamId::WetSolo},
                   {kBypassButtonBounds, ParamId::Bypass},
                   {kSyncButtonBounds, ParamId::PreDelaySync}};
    // Each toggle takes its caption from KnobCaptions at its parameter's index and is bound to
    // that same parameter.
    for (const auto& toggle : toggles)
        Attach(g,
               MakeButton(toggle.bounds,
                          KnobCaptions[static_cast<std::size_t>(toggle.param)],
                          plug,
                          state,
                          ButtonMode::ParamToggle,
                          Index(toggle.param)));
    Attach(g, MakeEnumMenu(kDivisionMenuBounds, ParamId::NoteDivision, state));
    Attach(g,
           MakeButton(kSupportButtonBounds, kSupportEmail, plug, state, ButtonMode::SupportLink));

    // This must follow every Register call, so that each registered control gets its first
    // visibility from the basic section.
    SelectSection(*state, kSectionBasic, g);
    g.AttachCornerResizer(EUIResizerMode::Scale, false, kColorLine, kColorTeal, kColorAmber, 20.f);
}

} // namespace lumenfall::editor
