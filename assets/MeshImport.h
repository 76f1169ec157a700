#pragma once
// Turning an Assimp mesh into a Mesh: its vertices in the engine's one vertex format (with
// bone influences for skinned meshes), its triangle indices and its bounds, uploaded on the
// caller's command list. The scene's indices are checked beforehand (SceneValidation.h).

#include "assets/MeshVertex.h"

#include <DirectXCollision.h>

#include <cstdint>
#include <memory>
#include <vector>

struct aiAABB;
struct aiMesh;
class CommandList;
class Mesh;
class Skeleton;

// One vertex per Assimp vertex; missing channels stay zero. With a skeleton and bones, each
// vertex takes its first four non-zero influences in bone order (the fourth without a weight);
// bones the skeleton does not know are skipped.
std::vector<MeshVertex> BuildVertices(const aiMesh& mesh, const Skeleton* skeleton);

// Triangles in face order; a quad (a, b, c, d) becomes (a, b, c) and (a, c, d); other faces
// are skipped.
std::vector<uint32_t> BuildIndices(const aiMesh& mesh);

// Box and sphere around Assimp's box, whichever way round its corners are.
DirectX::BoundingBox BoxOf(const aiAABB& box);
DirectX::BoundingSphere SphereOf(const aiAABB& box);

// The uploaded mesh (vertex buffer in slot 0, index buffer when there are indices), named after
// the Assimp mesh; the material is the caller's to set.
std::shared_ptr<Mesh> ImportMesh(CommandList& commandList, const aiMesh& mesh, const Skeleton* skeleton);
