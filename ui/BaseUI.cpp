/*
 * Gives the debug menus a shared test for when drawing is possible and a way to reach the human
 * view through the engine's views.
 */
#include "ui/BaseUI.h"

#include "logic/Engine.h"
#include "logic/HumanView.h"
#include "logic/IEngineView.h"

#include <imgui.h>
#include <imgui_internal.h>

BaseUI::BaseUI(std::shared_ptr<ProcessManager> viewProcessManager)
    : processManager(std::move(viewProcessManager))
{}

bool BaseUI::CanDraw() const
{
    // Dear ImGui asserts if a window begins outside a frame.
    const ImGuiContext* context = ImGui::GetCurrentContext();
    return showWindow && context && context->WithinFrameScope;
}

std::shared_ptr<HumanView> BaseUI::FirstHumanView()
{
    for (const std::shared_ptr<IEngineView>& view : Engine::Get()->GetViews()) {
        if (view && view->GetType() == kHumanViewType)
            return std::dynamic_pointer_cast<HumanView>(view);
    }
    return nullptr;
}
