#pragma once
// A visitor walks the scene graph through SceneNode::Accept and sees every node once,
// parents before children.

#include <memory>

class SceneNode;

class IVisitor {
public:
    virtual ~IVisitor() = default;
    virtual void Visit(std::shared_ptr<SceneNode> node) = 0;
};
