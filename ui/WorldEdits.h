#pragma once
// What the debug menus changed in the running world, for the save to write back: the actors
// whose transform, camera, light or shadow camera an editor changed, the scene settings, and
// the actors whose animation keys were edited. Edits belong to one built world: a reload
// builds the world from its file again, and the edits of the one before are gone.

#include "actors/ActorTypes.h"

#include <cstdint>
#include <set>

struct WorldEdits {
    uint32_t generation = 0; // the world the edits were made in
    std::set<ActorId> transforms;
    std::set<ActorId> cameras;
    std::set<ActorId> lights;
    std::set<ActorId> shadows;
    std::set<ActorId> tracks;
    bool background = false;
    bool fog = false;

    // Starts over for the world of `worldGeneration` unless the edits belong to it already.
    void For(uint32_t worldGeneration)
    {
        if (worldGeneration != generation)
            Clear(worldGeneration);
    }
    // No edits, in the world of `worldGeneration` (after a save).
    void Clear(uint32_t worldGeneration)
    {
        *this = WorldEdits();
        generation = worldGeneration;
    }
    bool IsEmpty() const
    {
        return transforms.empty() && cameras.empty() && lights.empty() && shadows.empty() && tracks.empty() &&
               !background && !fog;
    }
};
