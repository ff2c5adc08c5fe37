// The fibre specification of one bar, held by the Python Model for the
// material-nonlinear solve.  Its contents come with the fibre sections.
#pragma once

namespace vlx_fiber::matnl {

struct FiberBarSpec {};

}  // namespace vlx_fiber::matnl
