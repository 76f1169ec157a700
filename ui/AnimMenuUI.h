#pragma once
// "Player Menu": scrubs, plays and stops the game logic's actor animation player together with
// the background music, and edits every animated actor's keys in place while they play.

#include "ui/BaseUI.h"

#include <memory>
#include <string>

struct WorldEdits;

class AnimMenuUI : public BaseUI {
public:
    using BaseUI::BaseUI;

    void OnRender(const GameTimerDelta& timing, std::shared_ptr<CommandList> commandList) override;
    int32_t GetZOrder() const override { return 3; }
    // Where the key editors note the tracks they changed, for the save (none: nothing is noted).
    void SetEdits(std::shared_ptr<WorldEdits> worldEdits) { edits = std::move(worldEdits); }

    // The music commands of the two buttons.
    static const std::wstring kPlayMusicCommand;
    static const std::wstring kRewindMusicCommand;

private:
    std::shared_ptr<WorldEdits> edits;
};
