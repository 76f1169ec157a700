/*
 * Writes the values changed in the running world back into the XML file it was loaded from,
 * touching as little of the text as it can. SaveWorldEdits checks that the edits and the file
 * still belong together, parses the file, matches its actor entries to live actors by name, and
 * has the section writers update the parsed tree. The edits say only what changed; the values are
 * read from the live components, nodes and tracks at the moment of saving. The small setters
 * compare the text with the value first and leave matching text alone. Nothing reaches the disk
 * until the whole tree is printed and handed to ReplaceFileSafely.
 */
#include "ui/WorldSaver.h"

#include "actors/Actor.h"
#include "actors/ActorAnimationPlayer.h"
#include "actors/CameraComponent.h"
#include "actors/LightComponent.h"
#include "actors/ShadowCameraComponent.h"
#include "actors/TransformComponent.h"
#include "actors/XmlValueReaders.h"
#include "assets/ContentPath.h"
#include "logic/BaseEngineLogic.h"
#include "render/IRenderer.h"
#include "scene/LightNode.h"
#include "scene/Scene.h"
#include "scene/ShadowCameraNode.h"
#include "ui/SafeFileWrite.h"
#include "ui/WorldEdits.h"

#include <DirectXMath.h>
#include <pugixml.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace DirectX;

namespace {

// Comments, the declaration, processing instructions and the white space between elements are
// kept, so that the file is written back as it was read except where a value changed.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_declaration |
                                   pugi::parse_pi | pugi::parse_doctype | pugi::parse_ws_pcdata;
// Raw output adds no line breaks or indentation, because the white space kept by the parse is
// printed as text nodes. Formatted output would add its own on top. The declaration is a node of
// the tree too and is printed with the others.
constexpr unsigned kWriteOptions = pugi::format_raw | pugi::format_no_declaration;

// A rotation whose quaternion differs by less than this from the one its text gives is
// unchanged: angles computed back from a matrix never match the text to the last bit.
constexpr float kRotationTolerance = 2e-6f;

// --- Text of numbers ------------------------------------------------------------------------

// The float the readers take from a text (its leading number), or nothing.
bool ParseLeadingFloat(const char* text, float& value)
{
    // strtof stops at the first character that does not belong to a number, so "45 deg" gives 45.
    // An empty text or one without a leading number leaves end at the start, which is the failure
    // case.
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text;
}

// --- Where values go ------------------------------------------------------------------------

// The white space that precedes `node` on its line ("" when none).
std::string IndentOf(pugi::xml_node node)
{
    // Between two elements on separate lines stands a text node such as a newline and four spaces,
    // and the four spaces are the result. A first child without text before it, or a neighbour on
    // the same line, gives an empty string.
    const pugi::xml_node before = node.previous_sibling();
    if (before.type() != pugi::node_pcdata)
        return {};
    const std::string text = before.value();
    const size_t newline = text.find_last_of('\n');
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

// The first child element of that name, or a new one laid out like its siblings.
pugi::xml_node ChildForWriting(pugi::xml_node parent, const char* name)
{
    if (pugi::xml_node existing = parent.child(name))
        return existing;
    pugi::xml_node lastElement;
    for (pugi::xml_node child : parent.children()) {
        if (child.type() == pugi::node_element)
            lastElement = child;
    }
    // The new element goes directly after the last one and so before the white space that leads to
    // the closing tag, which keeps the closing tag on its own line. Without an indent the siblings
    // share a line, and the new element joins them there.
    if (lastElement) {
        const std::string indent = IndentOf(lastElement);
        pugi::xml_node added = parent.insert_child_after(name, lastElement);
        if (!indent.empty())
            parent.insert_child_before(pugi::node_pcdata, added).set_value(("\n" + indent).c_str());
        return added;
    }
    // The parent's first child: one level deeper than the parent, which then closes on its own line.
    const std::string indent = IndentOf(parent);
    // A parent that already holds text or a comment keeps its layout. An empty one indented by
    // four spaces gets its child on a new line with six, and its closing tag on another with four.
    // The white space put in here is what IndentOf finds when the new child gets children of its
    // own.
    const bool hadText = parent.first_child() != nullptr;
    if (!hadText)
        parent.append_child(pugi::node_pcdata).set_value(("\n" + indent + "  ").c_str());
    pugi::xml_node added = parent.append_child(name);
    if (!hadText)
        parent.append_child(pugi::node_pcdata).set_value(("\n" + indent).c_str());
    return added;
}

// pugi nodes and attributes are handles into the document, so changing one passed by value changes
// the tree that is printed later. A missing attribute is added after the existing ones.
void SetTextAttribute(pugi::xml_node element, const char* name, const std::string& text)
{
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        attribute = element.append_attribute(name);
    attribute.set_value(text.c_str());
}

void SetFloatAttribute(pugi::xml_node element, const char* name, float value)
{
    pugi::xml_attribute attribute = element.attribute(name);
    float current = 0.0f;
    // The comparison is between numbers, not texts: "1.50" stays as it is for 1.5. A missing
    // attribute or one without a number is written.
    if (attribute && ParseLeadingFloat(attribute.value(), current) && current == value)
        return;
    SetTextAttribute(element, name, FloatText(value));
}

void SetFloatText(pugi::xml_node element, float value)
{
    float current = 0.0f;
    // An element just added has an empty text, from which no number can be read, so its value is
    // written even when it is 0.
    if (ParseLeadingFloat(element.text().get(), current) && current == value)
        return;
    element.text().set(FloatText(value).c_str());
}

void SetIntText(pugi::xml_node element, int32_t value)
{
    // The test for text comes first so that an empty element is filled in, whatever the value. A
    // text such as "+5" stays for the value 5.
    if (element.text() && element.text().as_int(value + 1) == value)
        return;
    element.text().set(std::to_string(value).c_str());
}

// Each component is compared on its own, so moving something along y leaves the texts of x and z
// untouched.
void SetVector(pugi::xml_node element, const XMFLOAT3& value)
{
    SetFloatAttribute(element, "x", value.x);
    SetFloatAttribute(element, "y", value.y);
    SetFloatAttribute(element, "z", value.z);
}

void SetColor(pugi::xml_node element, const XMFLOAT3& value)
{
    SetFloatAttribute(element, "r", value.x);
    SetFloatAttribute(element, "g", value.y);
    SetFloatAttribute(element, "b", value.z);
}

// The dot product of two unit quaternions is the cosine of half the angle between them. The limit
// of about 0.999998 therefore makes rotations up to roughly 0.23 degrees apart count as the same.
bool SameRotation(FXMVECTOR a, FXMVECTOR b)
{
    // q and -q are the same rotation.
    return std::abs(XMVectorGetX(XMQuaternionDot(a, b))) > 1.0f - kRotationTolerance;
}

// A YawPitchRoll element (degrees) for the rotation; its text stays when it gives the rotation.
void SetRotation(pugi::xml_node element, FXMVECTOR rotation)
{
    // An element without all three angles, such as one just added, goes straight to writing.
    if (element.attribute("x") && element.attribute("y") && element.attribute("z")) {
        XMFLOAT3 written(0.0f, 0.0f, 0.0f);
        bool readable = true;
        try {
            ReadXmlAngles(element, written);
        } catch (const std::exception&) {
            readable = false;
        }
        // Quaternions are compared because different angles can give one rotation: 370 degrees
        // about an axis turns as 10 degrees does, with the quaternion's sign reversed, so such a
        // text stays. When reading failed, the angles may be incomplete, and the test of readable
        // keeps them from counting.
        const XMFLOAT4 writtenRotation = QuaternionFromYawPitchRoll(written);
        if (readable && SameRotation(XMLoadFloat4(&writtenRotation), rotation))
            return;
    }
    XMFLOAT4X4 matrix;
    XMStoreFloat4x4(&matrix, XMMatrixRotationQuaternion(rotation));
    // All three angles are written together, since they are one solution for the whole rotation
    // and a turn about one axis can change each of them.
    const XMFLOAT3 angles = YawPitchRollOf(matrix);
    SetTextAttribute(element, "x", DegreesText(angles.x, kDegreesToRadians));
    SetTextAttribute(element, "y", DegreesText(angles.y, kDegreesToRadians));
    SetTextAttribute(element, "z", DegreesText(angles.z, kDegreesToRadians));
}

// A vector whose text is within a float's rounding of the value keeps its text (a scale
// decomposed from a matrix is not bit for bit the one composed into it).
void SetNearVector(pugi::xml_node element, const XMFLOAT3& value)
{
    XMFLOAT3 written(0.0f, 0.0f, 0.0f);
    bool readable = element.attribute("x") && element.attribute("y") && element.attribute("z");
    if (readable) {
        try {
            ReadXmlVector(element, written);
        } catch (const std::exception&) {
            readable = false;
        }
    }
    // The tolerance is absolute and applies per component. A text of 1 stays for a decomposed
    // 1.0000001, which SetVector, comparing exactly, would write out in full.
    if (readable && XMVector3NearEqual(XMLoadFloat3(&written), XMLoadFloat3(&value), XMVectorReplicate(1e-6f)))
        return;
    SetVector(element, value);
}

// --- Sections -------------------------------------------------------------------------------

struct Placement {
    XMFLOAT3 position;
    // A quaternion; SameRotation compares it through its dot product.
    XMVECTOR rotation;
    XMFLOAT3 scale;
};

// The position is compared exactly, while rotation and scale get a tolerance, because PlacementOf
// copies the position but has to compute the other two from the matrix.
void WriteTransform(pugi::xml_node entry, const Placement& placement)
{
    const pugi::xml_node transform = ChildForWriting(entry, "TransformComponent");
    SetVector(ChildForWriting(transform, "Position"), placement.position);
    SetRotation(ChildForWriting(transform, "YawPitchRoll"), placement.rotation);
    SetNearVector(ChildForWriting(transform, "Scale"), placement.scale);
}

Placement PlacementOf(const XMFLOAT4X4& world)
{
    XMVECTOR scale, rotation, translation;
    XMMatrixDecompose(&scale, &rotation, &translation, XMLoadFloat4x4(&world));
    Placement placement{};
    // The fourth row holds the translation unchanged, so a position that was not edited still
    // equals the number in the file bit for bit.
    placement.position = XMFLOAT3(world.m[3][0], world.m[3][1], world.m[3][2]);
    placement.rotation = rotation;
    XMStoreFloat3(&placement.scale, scale);
    return placement;
}

void WriteCamera(pugi::xml_node entry, const CameraComponent& camera)
{
    const pugi::xml_node element = ChildForWriting(entry, "CameraComponent");
    const pugi::xml_node fov = ChildForWriting(element, "Fov");
    float current = 0.0f;
    // The text is multiplied just as DegreesText expects its readers to do, and the products are
    // compared in radians. Comparing in degrees would bring in the rounding of a division and
    // could rewrite a text that already gives the camera's value.
    if (!ParseLeadingFloat(fov.text().get(), current) || current * kDegreesToRadians != camera.GetFov())
        fov.text().set(DegreesText(camera.GetFov(), kDegreesToRadians).c_str());
    SetFloatText(ChildForWriting(element, "Near"), camera.GetNear());
    SetFloatText(ChildForWriting(element, "Far"), camera.GetFar());
}

// Any type other than point and spot, unknown values included, is written as a directional light.
const char* LightTypeName(int32_t type)
{
    switch (type) {
    case LightType_Point:
        return "PointLight";
    case LightType_Spot:
        return "SpotLight";
    default:
        return "DirectionalLight";
    }
}

// The whole light: an override's Light element replaces the description's in full.
void WriteLight(pugi::xml_node entry, const LightProps& props)
{
    const pugi::xml_node light = ChildForWriting(ChildForWriting(entry, "LightComponent"), "Light");
    // A missing attribute reads as an empty string, which matches none of the names, so a Light
    // element just added gets its type here. Converting to std::string makes this a comparison of
    // characters instead of pointers.
    if (std::string(light.attribute("type").value()) != LightTypeName(props.type))
        SetTextAttribute(light, "type", LightTypeName(props.type));
    // Every value is passed on, edited or not. A Light element created by this save ends up
    // complete, while in an existing one the setters change just the texts that differ.
    SetColor(ChildForWriting(light, "Strength"), props.strength);
    const pugi::xml_node attenuation = ChildForWriting(light, "Attenuation");
    SetFloatAttribute(attenuation, "const", props.attenuation.x);
    SetFloatAttribute(attenuation, "linear", props.attenuation.y);
    SetFloatAttribute(attenuation, "exp", props.attenuation.z);
    const pugi::xml_node shape = ChildForWriting(light, "Shape");
    SetFloatAttribute(shape, "range", props.range);
    SetFloatAttribute(shape, "spot", props.spot);
    SetColor(ChildForWriting(light, "Ambient"), props.ambient);
}

void WriteShadow(pugi::xml_node entry, const ShadowProps& props, const std::string& actorName,
                 std::vector<std::string>& notes)
{
    const pugi::xml_node element = ChildForWriting(entry, "ShadowCameraComponent");
    SetIntText(ChildForWriting(element, "ShadowMapSize"), props.width);
    // A map of 2048 by 1024 is saved as 2048, and the note tells the user that the height was left
    // out. The save still counts as successful.
    if (props.height != props.width)
        notes.push_back("the shadow map height of \"" + actorName +
                        "\" is not saved: the file keeps one size, the width, for both");
    SetIntText(ChildForWriting(element, "DepthBias"), props.depthBias);
    SetFloatText(ChildForWriting(element, "DepthBiasClamp"), props.depthBiasClamp);
    SetFloatText(ChildForWriting(element, "SlopeScaledDepthBias"), props.slopeScaledDepthBias);
}

void WriteSceneSettings(pugi::xml_node world, IRenderer* renderer, Scene* scene, const WorldEdits& edits)
{
    const pugi::xml_node settings = ChildForWriting(world, "Scene");
    // The background lives in the renderer and the fog in the scene, and either pointer may be
    // null, in which case its values are skipped. Only the three color components are written; the
    // fourth is not.
    if (edits.background && renderer) {
        const std::array<float, 4> clear = renderer->GetBackgroundColor();
        SetColor(ChildForWriting(settings, "BackgroundColor"), XMFLOAT3(clear[0], clear[1], clear[2]));
    }
    if (edits.fog && scene) {
        const pugi::xml_node fog = ChildForWriting(settings, "Fog");
        const XMFLOAT4& color = scene->GetFogColor();
        SetColor(ChildForWriting(fog, "FogColor"), XMFLOAT3(color.x, color.y, color.z));
        SetFloatText(ChildForWriting(fog, "FogStart"), scene->GetFogStart());
        SetFloatText(ChildForWriting(fog, "FogRange"), scene->GetFogRange());
    }
}

// --- Animation keys -------------------------------------------------------------------------

// The elements that became the track's keys 1, 2, ... of each list, in load order.
struct TrackElements {
    // Element i of a list belongs to key i + 1 of the track, because key 0 has no keyframe in the
    // file. The three lists may differ in length when a keyframe lacks one of the elements.
    std::vector<pugi::xml_node> translations;
    std::vector<pugi::xml_node> rotations;
    std::vector<pugi::xml_node> scales;
};

// True when the loader stores this child's keys: it names the actor and every value reads.
bool LoadsKeys(pugi::xml_node child, const std::string& actorName)
{
    if (std::string(child.child("AnimationForActorName").text().get()) != actorName)
        return false;
    try {
        for (pugi::xml_node keyframe : child.children("RelativeKeyframe")) {
            // The value read is thrown away; what matters is whether a reader throws. A single
            // unreadable value rules out the whole child, so its other keyframes are not matched
            // to keys either.
            XMFLOAT3 value(0.0f, 0.0f, 0.0f);
            ReadXmlVector(keyframe.child("Translation"), value);
            ReadXmlAngles(keyframe.child("YawPitchRoll"), value);
            ReadXmlVector(keyframe.child("Scale"), value);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Children are visited in document order, and several that name the same actor add to the same
// lists. The position in a list is all that ties an element to its key, so this order has to stay
// the loader's.
TrackElements FindTrackElements(pugi::xml_node animations, const std::string& actorName)
{
    TrackElements found;
    for (pugi::xml_node child : animations.children()) {
        if (child.type() != pugi::node_element || !LoadsKeys(child, actorName))
            continue;
        for (pugi::xml_node keyframe : child.children("RelativeKeyframe")) {
            if (pugi::xml_node element = keyframe.child("Translation"))
                found.translations.push_back(element);
            if (pugi::xml_node element = keyframe.child("YawPitchRoll"))
                found.rotations.push_back(element);
            if (pugi::xml_node element = keyframe.child("Scale"))
                found.scales.push_back(element);
        }
    }
    return found;
}

// The time each key element now has, for the keyframes to take.
using KeyTimes = std::vector<std::pair<pugi::xml_node, float>>;

// Each keyframe gets its keys' time. Keys of one keyframe whose times the menu moved apart go
// into keyframes of their own right after it, so that every list keeps its order.
void WriteKeyTimes(const KeyTimes& times)
{
    // The distinct parents of the key elements, in order of first appearance. Each has at least
    // one entry in times, which makes the front() below valid.
    std::vector<pugi::xml_node> keyframes;
    for (const auto& [element, time] : times) {
        if (std::find(keyframes.begin(), keyframes.end(), element.parent()) == keyframes.end())
            keyframes.push_back(element.parent());
    }
    for (pugi::xml_node keyframe : keyframes) {
        std::vector<std::pair<pugi::xml_node, float>> own;
        for (const auto& entry : times) {
            if (entry.first.parent() == keyframe)
                own.push_back(entry);
        }
        // WriteTrackKeys lists translations before rotations and scales, so the translation's time
        // wins if the keyframe has one. Take a keyframe whose translation is at 2, rotation at 2.5
        // and scale at 3: it keeps 2 and the translation, and keyframes at 2.5 and 3 follow it.
        const float first = own.front().second;
        SetFloatText(ChildForWriting(keyframe, "TimePosSec"), first);
        const std::string indent = IndentOf(keyframe);
        const std::string childIndent = IndentOf(own.front().first);
        pugi::xml_node after = keyframe;
        for (const auto& [element, time] : own) {
            if (time == first)
                continue;
            // The element's line goes with it.
            if (const pugi::xml_node before = element.previous_sibling(); before.type() == pugi::node_pcdata)
                keyframe.remove_child(before);
            // One new keyframe is made per moved element, so a rotation and a scale both moved to
            // 2.5 get one each, with equal times.
            pugi::xml_node split = keyframe.parent().insert_child_after("RelativeKeyframe", after);
            if (!indent.empty())
                keyframe.parent().insert_child_before(pugi::node_pcdata, split).set_value(("\n" + indent).c_str());
            // In a file written without line breaks the indents are empty, and the new keyframe
            // gets no white space either.
            auto newLine = [&](const std::string& depth) {
                if (!depth.empty())
                    split.append_child(pugi::node_pcdata).set_value(("\n" + depth).c_str());
            };
            newLine(childIndent);
            SetFloatText(split.append_child("TimePosSec"), time);
            newLine(childIndent);
            // Moving the element, instead of building a new one, keeps its attributes and
            // everything else inside it as they are.
            split.append_move(element);
            newLine(indent);
            // The next split goes after this one. Inserting each directly after the original
            // keyframe would reverse their order.
            after = split;
        }
    }
}

// Writes keys 1, 2, ... of the track into their elements; false (nothing written) when the
// file's keyframes do not match the track.
bool WriteTrackKeys(const ActorTrack& track, const TrackElements& elements)
{
    // All three counts are checked before the first write, so a mismatch leaves the tree
    // untouched. Three full keyframes give three elements per list and need four keys in each, key
    // 0 included. The check also keeps the index i + 1 below in range.
    if (track.translations.size() != elements.translations.size() + 1 ||
        track.rotations.size() != elements.rotations.size() + 1 || track.scales.size() != elements.scales.size() + 1)
        return false;
    KeyTimes times;
    for (size_t i = 0; i < elements.translations.size(); ++i) {
        SetVector(elements.translations[i], track.translations[i + 1].value);
        times.emplace_back(elements.translations[i], track.translations[i + 1].time);
    }
    for (size_t i = 0; i < elements.rotations.size(); ++i) {
        SetRotation(elements.rotations[i], XMLoadFloat4(&track.rotations[i + 1].value));
        times.emplace_back(elements.rotations[i], track.rotations[i + 1].time);
    }
    for (size_t i = 0; i < elements.scales.size(); ++i) {
        SetVector(elements.scales[i], track.scales[i + 1].value);
        times.emplace_back(elements.scales[i], track.scales[i + 1].time);
    }
    // Times are written in one call for all three lists, because only together do they show
    // whether the keys of one keyframe still share a time.
    WriteKeyTimes(times);
    return true;
}

// Keys at time 0 are the actor's placement when the world was loaded: they go into its
// transform override.
Placement PlacementOfStartKeys(const ActorTrack& track)
{
    // Each list must have a key 0. A successful WriteTrackKeys guarantees that, since it requires
    // one key more than there are elements.
    Placement placement{};
    placement.position = track.translations.front().value;
    placement.rotation = XMLoadFloat4(&track.rotations.front().value);
    placement.scale = track.scales.front().value;
    return placement;
}

bool SamePlacement(const Placement& a, const Placement& b)
{
    // The tolerance is absolute, so it only helps small numbers: near 100 neighbouring floats are
    // already about 7.6e-6 apart, and such coordinates have to match exactly.
    const XMVECTOR tolerance = XMVectorReplicate(1e-6f);
    return XMVector3NearEqual(XMLoadFloat3(&a.position), XMLoadFloat3(&b.position), tolerance) &&
           XMVector3NearEqual(XMLoadFloat3(&a.scale), XMLoadFloat3(&b.scale), tolerance) &&
           SameRotation(a.rotation, b.rotation);
}

// The placement the file gives the entry's actor: its description's transform, then the entry's
// own, read as the factory reads them. Nothing when they cannot be read.
std::optional<Placement> FilePlacement(pugi::xml_node entry)
{
    const std::filesystem::path file = ResolveContentPath(entry.attribute("resource").value());
    pugi::xml_document description;
    if (file.empty() || !description.load_file(file.c_str()))
        return std::nullopt;
    TransformComponent transform;
    try {
        // The order matters: the description's transform is the base, and the entry's own is read
        // into the same component on top of it.
        transform.Init(description.child("Actor").child("TransformComponent"));
        if (const pugi::xml_node own = entry.child("TransformComponent"))
            transform.Init(own);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return PlacementOf(transform.GetWorld());
}

// Null when the actor has no track, which is how WriteActorEdits tells an animated actor from one
// placed by its transform alone.
const ActorTrack* TrackOf(const ActorAnimationPlayer& player, const std::shared_ptr<Actor>& actor)
{
    auto found = player.GetTracks().find(actor);
    return found == player.GetTracks().end() ? nullptr : &found->second;
}

// --- One actor entry ------------------------------------------------------------------------

struct SaveCounts {
    // Counts an actor once, however many of its sections were written; one whose keys were saved
    // is counted in both fields.
    int actors = 0;
    int tracks = 0;
};

void WriteActorEdits(pugi::xml_node entry, const std::shared_ptr<Actor>& actor, const ActorAnimationPlayer& player,
                     pugi::xml_node animations, const WorldEdits& edits, SaveCounts& counts,
                     std::vector<std::string>& notes)
{
    const ActorId id = actor->GetId();
    const ActorTrack* track = TrackOf(player, actor);
    bool written = false;
    // The id set says that something changed, and the component supplies the value. If the
    // component is gone, nothing is written and the actor is not counted for it. An actor with a
    // track takes the other branch and only leaves a note.
    if (edits.transforms.count(id) && !track) {
        if (const auto transform = actor->GetComponent<TransformComponent>().lock()) {
            WriteTransform(entry, PlacementOf(transform->GetWorld()));
            written = true;
        }
    } else if (edits.transforms.count(id)) {
        notes.push_back("the transform of \"" + actor->GetName() +
                        "\" is its animation's: edit the keys in the Player Menu to move it");
    }
    if (edits.cameras.count(id)) {
        if (const auto camera = actor->GetComponent<CameraComponent>().lock()) {
            WriteCamera(entry, *camera);
            written = true;
        }
    }
    if (edits.lights.count(id)) {
        if (const auto light = actor->GetComponent<LightComponent>().lock(); light && light->GetLightNode()) {
            WriteLight(entry, light->GetLightNode()->GetLightProps());
            written = true;
        }
    }
    if (edits.shadows.count(id)) {
        if (const auto shadow = actor->GetComponent<ShadowCameraComponent>().lock();
            shadow && shadow->GetShadowCameraNode()) {
            WriteShadow(entry, shadow->GetShadowCameraNode()->GetShadowProps(), actor->GetName(), notes);
            written = true;
        }
    }
    if (edits.tracks.count(id) && track) {
        if (!WriteTrackKeys(*track, FindTrackElements(animations, actor->GetName()))) {
            notes.push_back("the keys of \"" + actor->GetName() + "\" do not match the file's keyframes; not saved");
        } else {
            // The start keys changed only when they differ from the placement the file gives.
            const Placement start = PlacementOfStartKeys(*track);
            // The entry still has the transform from the file at this point, because the branch
            // above writes it only for actors without a track.
            const std::optional<Placement> inFile = FilePlacement(entry);
            // If the file's placement cannot be read there is nothing to compare with, and the
            // start keys are written to be sure they are kept.
            if (!inFile || !SamePlacement(start, *inFile))
                WriteTransform(entry, start);
            // Key 0 has no element that could hold a time, so a moved one cannot be saved; its
            // value still goes into the transform.
            if (track->translations.front().time != 0.0f || track->rotations.front().time != 0.0f ||
                track->scales.front().time != 0.0f)
                notes.push_back("the first keys of \"" + actor->GetName() + "\" stay at time 0");
            ++counts.tracks;
            written = true;
        }
    }
    if (written)
        ++counts.actors;
}

} // namespace

std::string FloatText(float value)
{
    // Negative zero reads back equal to zero: it is written as the "0" a person would write.
    if (value == 0.0f)
        return "0";
    // Without a precision, to_chars gives the shortest text that reads back as the same float,
    // such as 0.1 and not 0.100000001. It adds no terminating null, so the string is built up to
    // result.ptr.
    char text[32];
    const std::to_chars_result result = std::to_chars(std::begin(text), std::end(text), value);
    return std::string(text, result.ptr);
}

std::string DegreesText(float radians, float radiansPerDegree)
{
    // The readers compute float(text) × radiansPerDegree: look at the floats around the
    // quotient for one that gives the radians back, and write the shortest text of it.
    const float estimate = radians / radiansPerDegree;
    float best = estimate;
    float bestError = std::abs(estimate * radiansPerDegree - radians);
    float below = estimate;
    float above = estimate;
    // The search ends at the first exact match or after eight floats on each side, and then the
    // closest candidate is used. On equal errors the earlier one stays, which is the one nearer to
    // the quotient.
    for (int step = 0; step < 8 && bestError > 0.0f; ++step) {
        below = std::nextafter(below, -INFINITY);
        above = std::nextafter(above, INFINITY);
        for (float candidate : {below, above}) {
            const float error = std::abs(candidate * radiansPerDegree - radians);
            if (error < bestError) {
                best = candidate;
                bestError = error;
            }
        }
    }
    return FloatText(best);
}

SaveOutcome SaveWorldEdits(BaseEngineLogic& logic, IRenderer* renderer, Scene* scene, const WorldEdits& edits)
{
    const std::string& path = logic.GetWorldPath();
    if (path.empty())
        return {false, "Nothing saved: no world file is loaded."};
    // Actor ids in the edits mean something only in the world they were collected in, so edits of
    // another generation are refused before any id is looked up.
    if (edits.IsEmpty() || edits.generation != logic.GetWorldGeneration())
        return {false, "Nothing saved: the menus have changed nothing since " + path + " was loaded."};
    // Compared before the file is parsed, so that changes made to it by another program since
    // loading are not overwritten with values from the older world.
    if (StampFile(path) != logic.GetWorldStamp())
        return {false, "Nothing saved: " + path +
                           " has changed on disk since the running world was read from it. The world is built "
                           "again from the file's new content (live reload); the menus' edits are not written "
                           "over it."};

    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(path.c_str(), kParseOptions);
    if (!parsed)
        return {false, "Nothing saved: " + path + " cannot be read: " + parsed.description()};
    const pugi::xml_node world = document.child("World");
    if (!world)
        return {false, "Nothing saved: " + path + " has no World element."};

    const ActorAnimationPlayer& player = *logic.GetAnimationPlayer();
    // A missing element gives a null handle here, whose children are an empty range, so later code
    // needs no test of its own.
    const pugi::xml_node animations = world.child("Scene").child("ActorAnimations");
    SaveCounts counts;
    std::vector<std::string> notes;
    for (pugi::xml_node entry : world.child("Actors").children()) {
        if (entry.type() != pugi::node_element)
            continue;
        // Entries without a running actor of that name are left as they were read.
        const std::shared_ptr<Actor>& actor = logic.FindActorByName(entry.attribute("name").value());
        if (actor)
            WriteActorEdits(entry, actor, player, animations, edits, counts, notes);
    }
    if (edits.background || edits.fog)
        WriteSceneSettings(world, renderer, scene, edits);

    // The white space between the document's top-level nodes is not kept by the parser: one
    // line each.
    std::ostringstream text;
    // Everything is printed to memory first, so the file on disk is replaced with a complete text
    // or not at all.
    for (pugi::xml_node node : document.children()) {
        node.print(text, "  ", kWriteOptions, pugi::encoding_utf8);
        text << '\n';
    }
    if (std::string failure = ReplaceFileSafely(path, text.str()); !failure.empty())
        return {false, "Nothing saved: " + failure + ". " + path + " is as it was."};
    // Reached only once the file has been replaced, since its content no longer is what the
    // running world was read from.
    logic.NoteWorldFileWritten();

    std::string message = "Saved " + path + ": " + std::to_string(counts.actors) + " actor(s), " +
                          std::to_string(counts.tracks) + " animation track(s)" +
                          (edits.background || edits.fog ? ", the scene settings" : "") + "; the previous version is " +
                          path + ".bak.";
    // Notes name what was left out of an otherwise successful save. The edits are const here, so
    // clearing them afterwards is the caller's task.
    for (const std::string& note : notes)
        message += " Note: " + note + ".";
    return {true, message};
}
