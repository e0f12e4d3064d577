// The render tests prepare a context the way the host does before every
// render: the one preparation order lives with the host (kyrelhost/render.h),
// which every test binary links.
#pragma once

#include "kyrelhost/render.h"

namespace rendertest {

using kyrelhost::prepareAndRender;
using kyrelhost::prepareRender;
using kyrelhost::prepareStyles;

}  // namespace rendertest
