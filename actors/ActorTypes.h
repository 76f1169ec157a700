#pragma once
// Identifiers shared by actors, components, the factory and the game logic.

#include <cstdint>
#include <string_view>

// Unique id of a live actor. 0 means "no id given"; the factory hands out 1, 2, 3, ...
using ActorId = uint32_t;

// Id of a component type: the low 32 bits of the 64-bit FNV-1a hash of its type name.
// The same function maps an XML element name to the creator it selects.
using ComponentId = uint32_t;

constexpr ComponentId ComponentIdFromName(std::string_view name) noexcept
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001B3ull;
    }
    return static_cast<ComponentId>(hash);
}
