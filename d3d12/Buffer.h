#pragma once
// A resource holding linear memory: the common base of the buffer kinds.

#include "d3d12/Resource.h"

class Buffer : public Resource {
protected:
    using Resource::Resource;
};
