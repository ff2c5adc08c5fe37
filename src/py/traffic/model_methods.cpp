// The traffic family's methods of `Model` (signatures and docstrings).
#include "py/traffic/model_methods.hpp"

#include "py/binding/methods.hpp"
#include "py/traffic/carriageway.hpp"
#include "py/traffic/model_influence.hpp"

namespace vantelorix {

using namespace vlx_py;

// Supplies the traffic methods of the Python model as five small tables, one per function, each
// entry tying a signature and docstring to the function that carries it out. The tables are
// function-local statics, built on the first call and reused afterwards, and callers get a
// read-only view of them. The signatures are more than help text to keep in step: the implementing
// functions read their leading arguments by position, so reordering parameters here means changing
// the indexes there.
std::span<const PyMethodDef> traffic_carriageway_methods() {
  // Has to be static, because the span returned below points into this array and would dangle if
  // it died with the call. There is no closing null entry, unlike the tables handed directly to a
  // Python type: the span carries its own length, here 1, and a null entry would be counted as a
  // second method.
  static const PyMethodDef methods[] = {
    method<"add_carriageway($self, bars, chargeable_width, bridge_class=1)\n--\n\n"
           "Add a road carriageway over the deck-line `bars` with the chargeable width `chargeable_width` (m) and\n"
           "the Fascicule 61 bridge class `bridge_class` (1, 2 or 3); returns a `Carriageway` divided into lanes.\n"
           "The model is not changed.",
           model_add_carriageway>(),
  };
  // The span takes its length from the array type, so an entry added above is included without a
  // count to update.
  return methods;
}

std::span<const PyMethodDef> traffic_scattered_surface_methods() {
  // `kind` and `node_ids` must stay first and second, where `sweep_args` reads them as indexes 0
  // and 1. `along` is found by its name instead, so renaming it here has to be matched by the
  // `index_of` lookup in the implementation. In the text, the line holding only two dashes is
  // CPython's marker between the signature, shown as `__text_signature__`, and the docstring
  // proper.
  static const PyMethodDef methods[] = {
    method<"scattered_influence_surface($self, kind, node_ids, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\", along=None)\n--\n\n"
           "The `ScatteredInfluenceSurface` of one effect (the effect arguments of `influence_line`) over the deck\n"
           "nodes `node_ids` in any layout: one unit-load sweep gives the ordinate at each node. On each bar\n"
           "joining two of the nodes the surface reads the load standing on that bar (its own interior shape, the\n"
           "section's own point included); between bars the line across the deck through the point meets the\n"
           "nearest bar on each side and the ordinate is linear between theirs (the lever rule). Where no bar lies\n"
           "on a side, the nodes' Delaunay triangles interpolate linearly (a cell with its four corners on one\n"
           "circle takes the diagonal from its lower-left to its upper-right corner in the deck's axes, whatever\n"
           "the order of `node_ids`, the bearing or the place). `along` is the deck's\n"
           "direction in plan `(dx, dy)` (any length): the surface is read across it, and the wheel patterns of\n"
           "`place_pattern` and `convoy` run `dx` along it and `dy` across it (to its left); None reads the deck\n"
           "along X. The model is only read; unilateral (compression-only) supports are held both ways.",
           model_scattered_influence_surface>(),
  };
  return methods;
}

std::span<const PyMethodDef> traffic_cable_influence_methods() {
  // The first four parameters are read by position: `tangent` at 0, `node` at 1, `comp` at 2 and
  // `load_nodes` at 3. Unlike in the other influence methods, `node` and `comp` are required and
  // stand before the load nodes, since there is no `kind` to choose which of them applies.
  static const PyMethodDef methods[] = {
    method<"cable_influence_about($self, tangent, node, comp, load_nodes, load_comp=2)\n--\n\n"
           "The displacement influence line about a saved cable state: at each of `load_nodes` the\n"
           "translation `comp` (0 dx, 1 dy, 2 dz, global) of `node` under a unit global force along\n"
           "`load_comp` there, by one back-substitution on the coupled operator of `tangent` (from\n"
           "`tangent_of_cable_state`). Returns an `InfluenceLine`.",
           model_cable_influence_about>(),
  };
  return methods;
}

std::span<const PyMethodDef> traffic_influence_on_state_methods() {
  // The parameters of `influence_line` with `tangent` put in front, which moves `kind` to index 1
  // and `load_nodes` to index 2; the implementation passes that offset of 1 to the shared argument
  // reader. Another leading parameter would need a larger offset.
  static const PyMethodDef methods[] = {
    method<"influence_line_about($self, tangent, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "`influence_line` on the structure the `TangentState` `tangent` was linearized on (the staged\n"
           "structure of a phasing tangent), after checking that the tangent belongs to this model, converged and\n"
           "carries no regularization. Unilateral (compression-only) supports are held both ways.",
           model_influence_line_about>(),
  };
  return methods;
}

// The two methods here share their effect arguments and one option set with the scattered and
// about-state variants, so a changed default or a new effect argument concerns all four
// signatures.
std::span<const PyMethodDef> traffic_influence_methods() {
  // Both entries keep `kind` at index 0 and the nodes at index 1, but the second converts its
  // nodes as a list of rows. With the defaults shown, kind "reaction" and node=5 ask for component
  // 2 of the reaction at node 5, and `bar`, `xi` and `force_comp` play no part. Kind "bar_force"
  // with only bar=7 reads "my" at xi=1.0, the upper end of the accepted range, and ignores `node`
  // and `comp`.
  static const PyMethodDef methods[] = {
    method<"influence_line($self, kind, load_nodes, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "The `InfluenceLine` of one effect under a unit load in global component `load_comp` (0..5 = ux..rz)\n"
           "at each node of `load_nodes` in turn: `kind` \"reaction\" or \"displacement\" of `node`, component\n"
           "`comp` (0..5), or \"bar_force\" of `bar` at relative abscissa `xi`, component `force_comp` (N, Ty, Tz,\n"
           "Mx, My, Mz); a component the model's option leaves out is refused. One solve for the effect on one\n"
           "factorisation gives every load node's ordinate; the model is only read. The abscissa `x` is the\n"
           "distance along the load nodes from the first node's X. A force of a bar under a unit force also\n"
           "gets the section's own point between the bar's end nodes (both sides where it jumps inside the bar,\n"
           "the side inside it at a bar end), listed in `section_points`; a list running along the bar without\n"
           "its end nodes following each other is refused. Between two points a bar joins the line follows the\n"
           "bar's own shape, a cubic held by `thirds`; on a bar whose rigid offsets lie along the deck it gets a\n"
           "point at each offset's end (in `section_points`) and is straight from the node to it, and where an\n"
           "offset beside the node gives the load a moment about the node it jumps there to the load on the bar. A\n"
           "load of any direction bears on the bar plumb beneath its point (Y is up in a plane model, Z otherwise).\n"
           "Unilateral (compression-only) supports are held both ways, as rigid ones.",
           model_influence_line>(),
    method<"influence_surface($self, kind, node_grid, load_comp=2, node=None, comp=2, bar=None, xi=1.0, "
           "force_comp=\"my\")\n--\n\n"
           "The `InfluenceSurface` of one effect (the effect arguments of `influence_line`) over a rectangular\n"
           "grid of deck nodes: `node_grid` is a list of rows of node ids, each row a straight line of nodes (a\n"
           "girder), the rows side by side. The surface lives in the grid's own axes: along its first row, and\n"
           "square to it towards the rows that follow, which must lie to its left (counter-clockwise in plan, as\n"
           "rows of increasing Y beside a first row along X); so a deck at any bearing reads as the same deck\n"
           "drawn along X. Rows and columns must be straight and square to each other: a node off its place by\n"
           "more than the rounding of its coordinates is refused by name (a skew, uneven or curved deck takes\n"
           "`scattered_influence_surface`). On each bar along a grid line the surface reads the load standing on\n"
           "that bar (its own interior shape, the section's own point included); in a cell it is bilinear between\n"
           "the corners plus each side's bar shape carried linearly across the cell. The model is only read;\n"
           "unilateral (compression-only) supports are held both ways.",
           model_influence_surface>(),
  };
  // This view has length 2, one for each entry above, and stays valid after the call because the
  // array is static.
  return methods;
}

}  // namespace vantelorix
