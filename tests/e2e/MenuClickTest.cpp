// The three debug menus of the running program, driven as a user drives them: the mouse
// clicks headers and tree entries found on screen by their labels, the keyboard types, and
// what the clicks open is read back from the screen. Each test walks one menu from the first
// layout (every menu collapsed to its title bar) down a realistic path.

// Google Test before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "ProgramHarness.h"
#include "ScreenText.h"

#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {
using namespace e2e;
using namespace std::chrono_literals;

// Generous: a frame of the program under the sanitizers on two cores can take a second.
constexpr auto kShowLimit = 20s;
// Where the wheel scrolls the "Nodes Menu" of the first layout, and the width of the "Player
// Menu"'s widgets (Dear ImGui gives them 65 % of the window's width).
constexpr int kNodesMenuMiddle = 300;
constexpr int kNodesMenuTop = 60;
constexpr int kNodesMenuBottom = 585;
constexpr int kPlayerMenuItemWidth = 166;

class MenuClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.Open()) << "no X display";
        ASSERT_TRUE(program.Started());
        window = display.FindWindow(kCaption, 20s, program.Id());
        ASSERT_NE(window, 0u) << "no window captioned " << kCaption;
    }

    void TearDown() override
    {
        // What the screen showed last, for the reader of a failure.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (window)
            SavePng(GrabScreen(display, window), std::filesystem::path(ENGINE_TEST_OUTPUT_DIR) / (name + ".png"));
        if (program.Running()) {
            display.Key(XK_Escape);
            const std::optional<int> exitCode = program.WaitForExit(30s);
            EXPECT_TRUE(exitCode.has_value()) << "Escape did not end the run; " << program.HangReport();
            EXPECT_EQ(exitCode.value_or(-1), 0);
        }
    }

    // The places where `label` shows once it shows.
    std::vector<TextSpot> WaitFor(const std::string& label) { return text.WaitFor(display, window, label, kShowLimit); }

    // Opens a menu from its title bar: its collapse arrow stands left of the title.
    void OpenMenu(const char* title)
    {
        const std::vector<TextSpot> spots = WaitFor(title);
        ASSERT_FALSE(spots.empty()) << "no title bar \"" << title << "\"";
        display.Tap(window, spots.front().left - 10, spots.front().y);
    }

    // The first place where `label` shows inside the "Nodes Menu" and `accept` takes it,
    // turning the wheel over the menu whenever a while passes without it.
    std::optional<TextSpot> FindInNodesMenu(const std::string& label,
                                            const std::function<bool(const TextSpot&)>& accept)
    {
        const auto until = Clock::now() + kShowLimit;
        for (int looks = 1; Clock::now() < until; ++looks) {
            for (const TextSpot& spot : text.Find(GrabScreen(display, window), label))
                if (spot.y > kNodesMenuTop && spot.y < kNodesMenuBottom && accept(spot))
                    return spot;
            // Not on screen yet: give the program a frame, then look further down.
            std::this_thread::sleep_for(100ms);
            if (looks % 5 == 0)
                display.Wheel(window, kNodesMenuMiddle, (kNodesMenuTop + kNodesMenuBottom) / 2, 1);
        }
        return std::nullopt;
    }

    // Clicks the entry `label` one level below the entry whose label starts at `parentLeft`
    // (Dear ImGui indents each level of a tree by 21 pixels). Returns where its label starts.
    std::optional<int> OpenChild(const std::string& label, int parentLeft)
    {
        constexpr int kIndent = 21;
        const std::optional<TextSpot> spot =
            FindInNodesMenu(label, [&](const TextSpot& s) { return std::abs(s.left - (parentLeft + kIndent)) <= 2; });
        if (!spot)
            return std::nullopt;
        display.Tap(window, spot->x, spot->y);
        return spot->left;
    }

    TestDisplay display;
    Program program;
    Window window = 0;
    ScreenText text;
};

TEST_F(MenuClickTest, ActorMenuSelectsAnActorByTheIdTypedIntoActID)
{
    OpenMenu("Actor Menu");
    const std::vector<TextSpot> actors = WaitFor("Actors");
    ASSERT_FALSE(actors.empty()) << "the Actor Menu did not open";
    display.Tap(window, actors.front().x, actors.front().y);
    const std::vector<TextSpot> actId = WaitFor("ActID");
    ASSERT_FALSE(actId.empty()) << "the Actors header did not open";

    // The id goes into the field left of its label; the hero of the demo world has id 9.
    display.Tap(window, actId.front().left - 120, actId.front().y);
    display.Key(XK_9);
    display.Key(XK_Return);
    EXPECT_FALSE(WaitFor("Hero").empty()) << "the selected actor's name does not show";
    // Its transform's editors follow, below the field.
    const std::vector<TextSpot> translation = WaitFor("Tr");
    ASSERT_FALSE(translation.empty()) << "the transform's editors do not show";
    EXPECT_GT(translation.front().y, actId.front().y);
}

TEST_F(MenuClickTest, NodesMenuOpensTheLampMaterialsSpecularPowerTexture)
{
    OpenMenu("Nodes Menu");
    const std::vector<TextSpot> root = WaitFor("Root Node@Qualifier");
    ASSERT_FALSE(root.empty()) << "the Nodes Menu did not open";
    display.Tap(window, root.front().x, root.front().y);
    // Down the scene graph to the lamp's model: its one mesh node carries both meshes, the
    // post (mesh 0, material "Iron") and the bulb.
    int left = root.front().left;
    for (const char* label :
         {"Childs", "GroupID0", "Childs", "Lamp-MeshComponent", "Childs", "data/models/lamp/lamp.obj$MergedNode_0@Mesh",
          "MeshProps", "0", "Material", "SpecularPower"}) {
        const std::optional<int> at = OpenChild(label, left);
        ASSERT_TRUE(at) << "no entry \"" << label << "\" under the one opened last";
        left = *at;
    }
    // The slot's entry opened: the texture's description shows inside it.
    auto inside = [&](const TextSpot& spot) { return spot.left > left; };
    EXPECT_TRUE(FindInNodesMenu("texture2D", inside)) << "the SpecularPower entry did not open";
    // Its sample count and quality, below the dimension.
    EXPECT_TRUE(FindInNodesMenu("1/0", inside)) << "the description ends early";
}

TEST_F(MenuClickTest, PlayerMenuDragsATranslationKeyOfTheHero)
{
    OpenMenu("Player Menu");
    const std::vector<TextSpot> header = WaitFor("Actor 9 Hero channel");
    ASSERT_FALSE(header.empty()) << "the Player Menu did not open or shows no track of the hero";
    display.Tap(window, header.front().x, header.front().y);
    const std::vector<TextSpot> channels = WaitFor("Translation channels");
    ASSERT_FALSE(channels.empty()) << "the hero's header did not open";
    display.Tap(window, channels.front().x, channels.front().y);
    const std::vector<TextSpot> firstKey = WaitFor("Trc 0");
    ASSERT_FALSE(firstKey.empty()) << "the translation channels did not open";

    // The first key's x drags to the slider's upper end, 2; the key starts where the hero
    // stands, outside the slider's range.
    const int y = firstKey.front().y;
    const int sliderLeft = firstKey.front().left - 4 - kPlayerMenuItemWidth;
    EXPECT_TRUE(text.Find(GrabScreen(display, window), "2.000").empty());
    display.Drag(window, sliderLeft + 20, sliderLeft + kPlayerMenuItemWidth / 3 + 40, y);
    const std::vector<TextSpot> dragged = WaitFor("2.000");
    ASSERT_FALSE(dragged.empty()) << "the key's x did not follow the drag";
    EXPECT_LE(std::abs(dragged.front().y - y), 1) << "another slider moved";
}
} // namespace
