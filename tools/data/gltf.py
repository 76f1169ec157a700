"""glTF 2.0 writer (a .gltf document with one external .bin buffer) for static and skinned
models built from shapes.Part objects.

Skinned models follow what the engine's bone animation needs: one clip, every joint animated
with translation, rotation and scale keys on one shared time accessor, joints carrying rest
translations only, and the mesh node beside the skeleton root under an identity root node.
"""

import json
import struct

FLOAT, UNSIGNED_BYTE, UNSIGNED_INT = 5126, 5121, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


class Joint:
    def __init__(self, name, parent, head):
        self.name = name
        self.parent = parent  # index of the parent joint or None
        self.head = head      # rest position in model space


class Builder:
    def __init__(self):
        self.buffer = bytearray()
        self.doc = {"asset": {"version": "2.0", "generator": "Kelvane demo data generator"},
                    "bufferViews": [], "accessors": []}

    def _view(self, data, target=None):
        while len(self.buffer) % 4:
            self.buffer.append(0)
        view = {"buffer": 0, "byteOffset": len(self.buffer), "byteLength": len(data)}
        if target:
            view["target"] = target
        self.buffer += data
        self.doc["bufferViews"].append(view)
        return len(self.doc["bufferViews"]) - 1

    def accessor(self, values, kind, component=FLOAT, target=None, bounds=False):
        """values: list of tuples (or scalars for SCALAR)."""
        width = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        rows = [v if isinstance(v, (tuple, list)) else (v,) for v in values]
        code = {FLOAT: "f", UNSIGNED_BYTE: "B", UNSIGNED_INT: "I"}[component]
        data = b"".join(struct.pack("<%d%s" % (width, code), *row) for row in rows)
        accessor = {"bufferView": self._view(data, target), "componentType": component,
                    "count": len(rows), "type": kind}
        if bounds:
            accessor["min"] = [min(r[i] for r in rows) for i in range(width)]
            accessor["max"] = [max(r[i] for r in rows) for i in range(width)]
        self.doc["accessors"].append(accessor)
        return len(self.doc["accessors"]) - 1

    def primitive(self, part, material):
        attributes = {
            "POSITION": self.accessor(part.positions, "VEC3", target=ARRAY_BUFFER, bounds=True),
            "NORMAL": self.accessor(part.normals, "VEC3", target=ARRAY_BUFFER),
            "TEXCOORD_0": self.accessor(part.uvs, "VEC2", target=ARRAY_BUFFER),
        }
        if part.joints:
            attributes["JOINTS_0"] = self.accessor(part.joints, "VEC4", UNSIGNED_BYTE, ARRAY_BUFFER)
            attributes["WEIGHTS_0"] = self.accessor(part.weights, "VEC4", target=ARRAY_BUFFER)
        indices = [i for tri in part.triangles for i in tri]
        return {"attributes": attributes, "material": material,
                "indices": self.accessor(indices, "SCALAR", UNSIGNED_INT, ELEMENT_ARRAY_BUFFER)}

    def write(self, gltf_path, bin_name):
        self.doc["buffers"] = [{"uri": bin_name, "byteLength": len(self.buffer)}]
        with open(gltf_path, "w", newline="\n") as f:
            json.dump(self.doc, f, indent=1, sort_keys=False)
            f.write("\n")
        bin_path = gltf_path.rsplit("/", 1)[0] + "/" + bin_name
        with open(bin_path, "wb") as f:
            f.write(bytes(self.buffer))


def material(name, base_colour_image, roughness, normal_image=None, colour=(1.0, 1.0, 1.0)):
    """A material record plus the image files it uses. Roughness must be written: glTF's
    default of 1 turns into a specular power of 0. Base colour alpha stays 1 (it becomes
    the material's opacity)."""
    return {"name": name, "colour": list(colour) + [1.0], "roughness": roughness,
            "base": base_colour_image, "normal": normal_image}


def _add_materials(builder, materials):
    images, textures, records = [], [], []

    def texture(uri):
        if uri not in images:
            images.append(uri)
            textures.append({"sampler": 0, "source": images.index(uri)})
        return images.index(uri)

    for m in materials:
        pbr = {"baseColorFactor": m["colour"], "metallicFactor": 0.0, "roughnessFactor": m["roughness"]}
        if m["base"]:
            pbr["baseColorTexture"] = {"index": texture(m["base"])}
        record = {"name": m["name"], "pbrMetallicRoughness": pbr}
        if m["normal"]:
            record["normalTexture"] = {"index": texture(m["normal"])}
        records.append(record)
    builder.doc["materials"] = records
    builder.doc["images"] = [{"uri": uri} for uri in images]
    builder.doc["textures"] = textures
    # Linear filtering, repeat wrapping.
    builder.doc["samplers"] = [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}]


def write_static(gltf_path, bin_name, root_name, parts, materials):
    """One mesh node per part under a root node."""
    b = Builder()
    _add_materials(b, materials)
    names = [m["name"] for m in materials]
    b.doc["meshes"] = [{"name": p.name, "primitives": [b.primitive(p, names.index(p.material))]} for p in parts]
    b.doc["nodes"] = [{"name": root_name, "children": list(range(1, len(parts) + 1))}] + \
        [{"name": p.name, "mesh": i} for i, p in enumerate(parts)]
    b.doc["scenes"] = [{"nodes": [0]}]
    b.doc["scene"] = 0
    b.write(gltf_path, bin_name)


def write_skinned(gltf_path, bin_name, root_name, part, materials, joints, clip_name, times, pose_at):
    """One skinned mesh and its skeleton. pose_at(joint index, time) -> (translation,
    rotation quaternion (x, y, z, w), scale), local to the parent joint."""
    b = Builder()
    _add_materials(b, materials)
    names = [m["name"] for m in materials]
    b.doc["meshes"] = [{"name": part.name, "primitives": [b.primitive(part, names.index(part.material))]}]

    # Nodes: 0 = identity root, 1..n = joints, n + 1 = the mesh node.
    nodes = [{"name": root_name, "children": []}]
    for index, joint in enumerate(joints):
        parent_head = joints[joint.parent].head if joint.parent is not None else (0.0, 0.0, 0.0)
        local = [round(h - p, 6) for h, p in zip(joint.head, parent_head)]
        node = {"name": joint.name, "translation": local}
        children = [k + 1 for k, j in enumerate(joints) if j.parent == index]
        if children:
            node["children"] = children
        nodes.append(node)
        if joint.parent is None:
            nodes[0]["children"].append(index + 1)
    mesh_node = len(nodes)
    nodes.append({"name": part.name, "mesh": 0, "skin": 0})
    nodes[0]["children"].append(mesh_node)
    b.doc["nodes"] = nodes

    # Inverse bind matrices (column-major): translation by minus the joint's rest position.
    inverse_binds = []
    for joint in joints:
        m = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, -joint.head[0], -joint.head[1], -joint.head[2], 1.0]
        inverse_binds.append(tuple(m))
    b.doc["skins"] = [{"name": root_name + "Skin", "joints": [k + 1 for k in range(len(joints))],
                       "skeleton": 1, "inverseBindMatrices": b.accessor(inverse_binds, "MAT4")}]

    time_accessor = b.accessor(list(times), "SCALAR", bounds=True)
    samplers, channels = [], []
    for index in range(len(joints)):
        poses = [pose_at(index, t) for t in times]
        for slot, (path, kind) in enumerate((("translation", "VEC3"), ("rotation", "VEC4"), ("scale", "VEC3"))):
            output = b.accessor([tuple(round(c, 6) for c in pose[slot]) for pose in poses], kind)
            samplers.append({"input": time_accessor, "output": output, "interpolation": "LINEAR"})
            channels.append({"sampler": len(samplers) - 1, "target": {"node": index + 1, "path": path}})
    b.doc["animations"] = [{"name": clip_name, "samplers": samplers, "channels": channels}]
    b.doc["scenes"] = [{"nodes": [0]}]
    b.doc["scene"] = 0
    b.write(gltf_path, bin_name)
