#include "D3D12TestFixture.h"
