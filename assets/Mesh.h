#pragma once
// A GPU mesh: vertex buffers by slot, an optional 32-bit index buffer, its material and its
// local bounds. Meshes are shared by every clone of a model's node tree and by the effects
// that draw them.

#include <DirectXCollision.h>

#include <windows.h>

#include <d3d12.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class IndexBuffer;
class Material;
class VertexBuffer;

class Mesh {
public:
    using BufferMap = std::map<uint32_t, std::shared_ptr<VertexBuffer>>;

    Mesh();

    // Replaces the buffer of `slot`.
    void SetVertexBuffer(uint32_t slot, const std::shared_ptr<VertexBuffer>& vertexBuffer);
    // The slot's buffer, or empty.
    std::shared_ptr<VertexBuffer> GetVertexBuffer(uint32_t slot) const;
    const BufferMap& GetVertexBuffers() const { return vertexBuffers; }

    void SetIndexBuffer(const std::shared_ptr<IndexBuffer>& buffer) { indexBuffer = buffer; }
    const std::shared_ptr<IndexBuffer>& GetIndexBuffer() const { return indexBuffer; }

    void SetMaterial(const std::shared_ptr<Material>& newMaterial) { material = newMaterial; }
    const std::shared_ptr<Material>& GetMaterial() const { return material; }

    void SetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY topology) { primitiveTopology = topology; }
    D3D_PRIMITIVE_TOPOLOGY GetPrimitiveTopology() const { return primitiveTopology; }

    void SetAABB(const DirectX::BoundingBox& box) { aabb = box; }
    const DirectX::BoundingBox& GetAABB() const { return aabb; }
    void SetSphere(const DirectX::BoundingSphere& boundingSphere) { sphere = boundingSphere; }
    const DirectX::BoundingSphere& GetSphere() const { return sphere; }

    void SetName(const std::string& meshName) { name = meshName; }
    const std::string& GetName() const { return name; }

    // The number of indices when there is an index buffer, else the vertex count of slot 0.
    uint32_t GetDrawCount() const;

private:
    BufferMap vertexBuffers;
    std::shared_ptr<IndexBuffer> indexBuffer;
    std::shared_ptr<Material> material;
    D3D_PRIMITIVE_TOPOLOGY primitiveTopology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    DirectX::BoundingBox aabb;      // centre 0, extents (1, 1, 1)
    DirectX::BoundingSphere sphere; // centre 0, radius 1
    std::string name;
};
