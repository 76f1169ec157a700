#pragma once
// Saving the debug menus' edits into the world file the running world was built from (Ctrl+S).
// Only what the menus changed is written, each value into the place the world file gives it:
// an actor's transform, camera, light and shadow camera into its entry's component overrides,
// the background colour and fog into the scene settings, the edited animation keys into their
// keyframes. Everything else in the file stays as the user wrote it, comments, layout and
// unknown elements included; a value whose text already reads back as the live value keeps its
// text. Numbers are written in the shortest form that reads back as the same float.

#include <string>

class BaseEngineLogic;
class IRenderer;
class Scene;
struct WorldEdits;

struct SaveOutcome {
    bool saved = false;
    std::string message; // what was saved, or why nothing was
};

// Refuses (saving nothing) when the file has changed on disk since the running world was built
// from it: the user's own edit of the file must not be overwritten; live reload builds the world
// from that edit within a second.
SaveOutcome SaveWorldEdits(BaseEngineLogic& logic, IRenderer* renderer, Scene* scene, const WorldEdits& edits);

// The shortest text that reads back as `value`.
std::string FloatText(float value);
// Degrees text for an angle the readers turn into radians by multiplying with
// `radiansPerDegree`: reading it back gives `radians` exactly when any float text can.
std::string DegreesText(float radians, float radiansPerDegree);
