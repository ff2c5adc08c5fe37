// The fixed-point loop of the fire analysis around the linear static solve.
#include "fire/fire_solve.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

#include "analysis/statics/bar_reads.hpp"
#include "analysis/statics/static_pipeline.hpp"
#include "fire/fire_plastic.hpp"
#include "fire/fire_setup.hpp"
#include "fire/fire_slender.hpp"
#include "fire/fire_station.hpp"
#include "fire/fire_turns.hpp"
#include "fire/fire_working_bar.hpp"
#include "model/bar_chord.hpp"
#include "pool/pool.hpp"

namespace vlx_fire::newton {

namespace vm = vlx_model;
namespace sec = vlx_fiber::section;
namespace sf = vlx_fiber::steel_fire;
using detail::BarSetup;
using vlx_base::Err;
using K = FireError::Kind;

using detail::bar_error;
using detail::rigid;
using detail::Station;
using detail::secant_state;
using detail::plane_rotations;
using detail::AxisPlane;
using detail::axis_plane;
using detail::moment_rotations;
using detail::axis_axial_flexibility;
using detail::StationOutcome;
using detail::recover_station;
using detail::station_section;
using detail::stations_of;
using detail::moment_peak;
using detail::moment_scale;
using detail::keep_carried;
using detail::write_linear_strain;
using detail::WorkingFault;
using detail::Carried;
using detail::update_working_bar;
using detail::fire_ray_moment;
using detail::ThermalStart;
using detail::CapacityMemo;
using detail::recover_hinge;
using detail::ZoneOutcome;
using detail::recover_zone;
using detail::check_yield;
using detail::TurnRow;
using detail::TurnSteps;
using detail::fire_solve_turns;
using detail::fire_mechanism_overload;
using detail::kPieces;

// Bar moments that change by less than this share of the largest from one
// solve to the next creep rather than converge.
constexpr double kCreep = 1e-3;

// A linearised station whose bending rigidity about an axis is below this
// share of its elastic hot section's has all but lost it.
constexpr double kLimp = 1e-6;


vlx_base::Result<FireSolution, FireError> solve_fire(const vm::Model& model, const std::vector<FireBar>& bars,
                                                     const NewtonOptions& options, vlx_base::StopCheck& stop) {
  VLX_TRY(setups, detail::check_and_set_up(model, bars, options));
  detail::WorkSlots slots;
  vm::Model work = detail::working_model(model, setups, slots);

  const size_t nb = setups.size();
  std::vector<std::vector<Station>> stations(nb);
  std::vector<std::vector<sec::CompositeFiber>> fibers(nb);
  for (size_t k = 0; k < nb; ++k) {
    stations[k] = stations_of(setups[k], model.load_cases.front(), options.recovery_xi);
    fibers[k] = setups[k].fibers;
  }
  // The flexible length of each fire bar and its elastic hot section.
  std::vector<double> lengths(nb, 0.0), depths(nb, 0.0);
  std::vector<ThermalStart> starts(nb);
  for (size_t k = 0; k < nb; ++k)
    for (const auto& fb : setups[k].fibers) depths[k] = std::max({depths[k], std::fabs(fb.y), std::fabs(fb.z)});
  {
    std::unordered_map<vm::Id, size_t> node_at;
    for (size_t n = 0; n < model.nodes.size(); ++n) node_at.emplace(model.nodes[n].id, n);
    for (size_t k = 0; k < nb; ++k) {
      const vm::Bar& bar = model.bars[setups[k].position];
      const auto a = node_at.find(bar.n1), b = node_at.find(bar.n2);
      if (a != node_at.end() && b != node_at.end())
        lengths[k] = vm::flexible_length(model.nodes[a->second].pos, model.nodes[b->second].pos, bar);
      std::vector<sec::CompositeFiber> f = setups[k].fibers;
      const std::vector<double> e0 = setups[k].initial_moduli();
      for (size_t j = 0; j < f.size(); ++j) f[j].e = e0[j];
      if (auto cs = sec::CompositeSection::integrate(f); cs && rigid(*cs)) {
        starts[k].cs = *cs;
        const auto [tz, ty] = plane_rotations(*cs, 0.0, 0.0);
        starts[k].theta_z = tz;
        starts[k].theta_y = ty;
      }
    }
  }
  std::vector<std::vector<CapacityMemo>> memos(nb);
  // The axial forces beyond which no strain plane of a fire bar's hot
  // section carries: every fibre at its strength, the concrete crushed at
  // its peak and the steel at its plateau (the squash load, negative), or
  // the steel alone in tension.
  std::vector<std::array<double, 2>> axial_limits(nb);
  for (size_t k = 0; k < nb; ++k) {
    const BarSetup& su = setups[k];
    double squash = 0.0, tension = 0.0;
    for (size_t j = 0; j < su.concrete.size(); ++j) squash -= su.fibers[j].area * su.concrete[j].fc;
    for (size_t j = 0; j < su.steel.size(); ++j) {
      const double f = su.fibers[su.concrete.size() + j].area * su.steel[j].f_y;
      squash -= f;
      tension += f;
    }
    axial_limits[k] = {squash, tension};
  }
  // Where a fire bar's end meets one other bar alone (a member running on),
  // that bar's position and the abscissa of its first integration station
  // from the shared node: a hinge forms at the node only where the moment
  // peaks across it.
  std::vector<std::array<std::optional<std::pair<size_t, double>>, 2>> across(nb);
  {
    std::unordered_map<vm::Id, std::vector<size_t>> at_node;
    for (size_t b = 0; b < model.bars.size(); ++b) {
      at_node[model.bars[b].n1].push_back(b);
      if (model.bars[b].n2 != model.bars[b].n1) at_node[model.bars[b].n2].push_back(b);
    }
    const double inside = 1.0 / (2.0 * kPieces);
    for (size_t k = 0; k < nb; ++k) {
      const vm::Bar& bar = model.bars[setups[k].position];
      for (int end = 0; end < 2; ++end) {
        const std::vector<size_t>& there = at_node[end == 0 ? bar.n1 : bar.n2];
        if (there.size() != 2) continue;
        const size_t other = there[0] == setups[k].position ? there[1] : there[0];
        const vm::Bar& o = model.bars[other];
        across[k][end] = std::pair<size_t, double>{other, o.n1 == (end == 0 ? bar.n1 : bar.n2) ? inside : 1.0 - inside};
      }
    }
  }
  std::vector<Carried> carried(nb, Carried::Exactly);
  std::vector<char> with_forces(nb, 0);  // whether a bar's working section was written from forces
  std::vector<char> coupled(nb, 0);      // whether it carries a product flexibility at those forces
  std::vector<char> eccentric(nb, 0);    // whether a hot centroid stands off its axis
  auto section_error = [&](size_t k, sec::SectionError err) {
    FireError e = bar_error(K::Section, setups[k].bar);
    e.inner = std::move(err);
    return Err{std::move(e)};
  };

  bool creeping = false;  // the bar moments of the last two solves differ by less than kCreep
  for (size_t i = 1; i <= options.max_iterations; ++i) {
    if (stop.requested()) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = vlx_analysis::AnalysisError::interrupted();
      return Err{std::move(e)};
    }
    // A. The sections of every station at its moduli, bar by bar on the
    // pool (each bar's stations in order on its own fibre copy).  A
    // linearised state that leaves a station without bending rigidity is
    // replaced by the secants it was taken from: so is one whose rigidity
    // about either axis has all but vanished beside its elastic hot section's
    // (every fibre of a steel section on the plateau of its law, or all but
    // the web's, which holds nothing sideways), which would leave the frame
    // a mechanism in rounding.
    std::vector<std::optional<sec::SectionError>> faults(nb);
    vlx_pool::parallel_for(nb, [&](size_t k) {
      const sec::CompositeSection& elastic = starts[k].cs;
      auto limp = [&](const sec::CompositeSection& cs) {
        return cs.ei_yy < kLimp * elastic.ei_yy || cs.ei_zz < kLimp * elastic.ei_zz;
      };
      for (Station& st : stations[k]) {
        auto r = station_section(st, fibers[k]);
        if (st.tangent && (!r || !rigid(*r) || limp(*r))) {
          st.tangent = false;
          secant_state(setups[k], st.secant, st.e, st.free, st.c);
          r = station_section(st, fibers[k]);
        }
        // Secants that a linear estimate far past the capacity's plane left
        // without rigidity (the fibres past their ultimate strain): the
        // station takes the secants of that plane, as one strained past it.
        if (!st.hinge && !st.zone && st.has_ray && st.cap.found && (!r || !rigid(*r))) {
          std::vector<double> secant(setups[k].fibers.size());
          detail::plane_sums(setups[k], options.eps_dead, st.cap.eps0, st.cap.s * st.ray.cy, st.cap.s * st.ray.cz,
                             st.ray.y0, st.ray.z0, nullptr, nullptr, &secant);
          st.secant = secant;
          secant_state(setups[k], secant, st.e, st.free, st.c);
          r = station_section(st, fibers[k]);
        }
        if (!r) {
          faults[k] = std::move(r).error();
          return;
        }
        st.cs = *r;
      }
    });
    for (size_t k = 0; k < nb; ++k)
      if (faults[k]) return section_error(k, std::move(*faults[k]));
    // B. The working model's stiffness and thermal strains of each bar,
    // integrated over its integration stations; every station is checked
    // rigid here, before recovery divides by its determinant.
    for (size_t k = 0; k < nb; ++k) {
      for (const Station& st : stations[k])
        if (!st.hinge && !st.zone && !rigid(st.cs)) return Err{bar_error(K::SingularRigidity, setups[k].bar)};
      bool had = false, product = false, off_axis = false;
      const WorkingFault fault = update_working_bar(work, setups[k], stations[k], slots.section[k], slots.material[k],
                                                    slots.load[k], carried[k], had, product, off_axis, model.option,
                                                    model.bars[setups[k].position].beta, lengths[k],
                                                    starts[k].cs);
      with_forces[k] = had ? 1 : 0;
      coupled[k] = product ? 1 : 0;
      eccentric[k] = off_axis ? 1 : 0;
      switch (fault) {
        case WorkingFault::None: break;
        case WorkingFault::Singular: return Err{bar_error(K::SingularRigidity, setups[k].bar)};
      }
    }
    // A load case per hinge and zone station: its unit turn alone, whose
    // moments at all of them find their turns.
    std::vector<std::pair<size_t, size_t>> hinged;  // (fire bar, station)
    work.load_cases.resize(1);
    for (size_t k = 0; k < nb; ++k)
      for (size_t j = 0; j < stations[k].size(); ++j) {
        const Station& st = stations[k][j];
        if (!st.hinge && !st.zone) continue;
        std::array<std::array<double, 2>, 3> th{};
        th[1] = {-st.ray.cy / lengths[k], -st.ray.cy * st.xi / lengths[k]};
        th[2] = {-st.ray.cz / lengths[k], -st.ray.cz * st.xi / lengths[k]};
        keep_carried(model.option, model.bars[setups[k].position].beta, th);
        vm::ImposedStrainLinear unit{setups[k].bar, 0.0, 1.0, {}, {}, false};
        write_linear_strain(th, unit);
        vm::LoadCase lc;
        lc.id = work.load_cases.front().id + 1 + static_cast<vm::Id>(hinged.size());
        lc.loads.push_back(unit);
        work.load_cases.push_back(std::move(lc));
        hinged.emplace_back(k, j);
      }
    // Stations join the zone beside the hinges once these carry close to
    // their capacities (the loop's first solves may strain far from the
    // redistributed state).
    bool any_hinge = false, settled = true;
    for (const auto& list : stations)
      for (const Station& st : list)
        if (st.hinge) {
          any_hinge = true;
          settled = settled && std::fabs(st.excess) <= 1e-2 * std::fabs(st.cap.moment);
        }
    any_hinge = any_hinge && settled;
    // Beside settled hinges, or where the secant updates only creep: a
    // station on the plateau below its capacity then joins the zone, whose
    // turn Newton finds (an indeterminate member whose support sits on the
    // steel's plateau holding back a thermal bow otherwise creeps towards
    // balance by less than a thousandth a solve, never reaching it).
    const bool beside_hinge = any_hinge || creeping;
    // C. The linear solve.
    auto solved = vlx_analysis::statics::solve_static(work, stop);
    if (!solved) {
      FireError e = bar_error(K::Kernel, 0);
      e.inner = std::move(solved).error();
      return Err{std::move(e)};
    }
    vlx_analysis::statics::CaseResult& c = solved->cases.front();
    c.non_superposable = true;
    // D, E.
    const bool use_tangent = (i + 1) % options.periode != 0;
    if (nb == 0) return FireSolution{std::move(c), {}, 1};
    // F. Fibre states at every station, bar by bar on the pool; the first
    // bar in order that fails stops the loop.
    std::vector<std::optional<FireBarState>> bar_states(nb);
    std::vector<char> bar_converged(nb, 0), bar_failed(nb, 0), bar_creeping(nb, 0);
    std::vector<std::optional<size_t>> no_plane(nb);  // the first station where no plane carries N
    vlx_pool::parallel_for(nb, [&](size_t k) {
      const BarSetup& su = setups[k];
      if (su.position >= c.bar_forces.size() || c.bar_forces.bar(su.position) != su.bar) {
        bar_failed[k] = 1;
        return;
      }
      double moment_floor = 0.0;  // the largest moment at the stations in the last solve
      double axial_floor = 0.0;   // the largest axial force there, or the moments over the section's depth
      for (const Station& st : stations[k])
        if (st.forces) {
          moment_floor = std::max({moment_floor, std::fabs((*st.forces)[4]), std::fabs((*st.forces)[5])});
          axial_floor = std::max(axial_floor, std::fabs((*st.forces)[0]));
        }
      const double axial_max = axial_floor;
      // (a strain of 1e-6 over the elastic hot section sets the floor where
      // the statics give neither: a free member's bow, a held one's moments)
      axial_floor = std::max({axial_floor, moment_floor / std::max(depths[k], 1e-300), 1e-6 * starts[k].cs.es});
      std::optional<double> scale;
      if (std::any_of(stations[k].begin(), stations[k].end(), [](const Station& st) { return st.peak >= 0; }))
        scale = moment_scale(c, su.position);
      bool converged = true;
      double moved = 0.0;  // the largest change of a station's bar moments since the last solve
      for (Station& st : stations[k]) {
        if (st.peak >= 0 && !st.hinge) {  // a hinge stays where it formed
          const auto xi = scale ? moment_peak(c, su.position, st.peak < 2 ? 5 : 4, st.peak % 2 == 0 ? 1.0 : -1.0,
                                              st.xi, *scale)
                                : std::nullopt;
          if (!xi) {
            bar_failed[k] = 1;
            return;
          }
          st.xi = *xi;
        }
      }
      // The bending moment at each station: a hinge forms only where it
      // peaks among its neighbours along the bar, and across a node where
      // the member runs on into another bar.
      std::array<double, 2> beyond{0.0, 0.0};
      for (int end = 0; end < 2; ++end) {
        if (!across[k][end]) continue;
        const auto f = vlx_analysis::statics::case_forces_at(c, across[k][end]->first, across[k][end]->second);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        beyond[end] = std::hypot((*f)[4], (*f)[5]);
      }
      std::vector<double> bending(stations[k].size(), 0.0);
      for (size_t j = 0; j < stations[k].size(); ++j) {
        const auto f = vlx_analysis::statics::case_forces_at(c, su.position, stations[k][j].xi);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        bending[j] = std::hypot((*f)[4], (*f)[5]);
      }
      auto peaks_here = [&](size_t j) {
        const double x = stations[k][j].xi;
        double below = -INFINITY, above = INFINITY, m_below = 0.0, m_above = 0.0;
        for (size_t t = 0; t < stations[k].size(); ++t) {
          const double y = stations[k][t].xi;
          if (y < x && y > below) {
            below = y;
            m_below = bending[t];
          }
          if (y > x && y < above) {
            above = y;
            m_above = bending[t];
          }
        }
        if (x == 0.0) m_below = beyond[0];
        if (x == 1.0) m_above = beyond[1];
        return bending[j] >= m_below && bending[j] >= m_above;
      };
      for (Station& st : stations[k]) {
        const auto f = vlx_analysis::statics::case_forces_at(c, su.position, st.xi);
        if (!f) {
          bar_failed[k] = 1;
          return;
        }
        StationOutcome o;
        // An axial force the statics fix (the same in two solves) beyond the
        // section's strengths: no plane can carry it.
        if (!((*f)[0] >= axial_limits[k][0] && (*f)[0] <= axial_limits[k][1]) && st.forces &&
            std::fabs((*f)[0] - (*st.forces)[0]) <= 1e-9 * std::fabs((*f)[0])) {
          st.forces = *f;
          no_plane[k] = static_cast<size_t>(&st - stations[k].data());
          return;
        }
        const bool peak = peaks_here(static_cast<size_t>(&st - stations[k].data()));
        bool checked = st.hinge, formed = false;
        if (st.zone) {
          checked = true;
          switch (recover_zone(su, st, *f, options, starts[k], memos[k], lengths[k], peak, o)) {
            case ZoneOutcome::Stays: break;
            case ZoneOutcome::Leaves:  // a station again, from the secants of its last plane
              st.zone = false;
              st.psi = 0.0;
              st.zone_free = {};
              o = recover_station(su, st, *f, use_tangent, options);
              o.converged = false;
              break;
            case ZoneOutcome::Hinges:  // the hinge takes on the zone station's turn
              formed = true;
              st.zone = false;
              st.hinge = true;
              st.phi = st.psi;
              st.psi = 0.0;
              st.zone_free = {};
              break;
          }
        }
        if (st.hinge) {
          o.no_plane = !recover_hinge(su, st, *f, options, starts[k], memos[k], o);
          if (formed) o.converged = false;
        } else if (!st.zone && !checked) {
          o = recover_station(su, st, *f, use_tangent, options);
          // Without hinges the member's moments follow the stiffness of the
          // stations it integrates: one that the plane carrying its moment
          // left farther from balance keeps its own secants from there on.
          if (!any_hinge && st.weight > 0.0 && st.moment_plane_setbacks > 0) st.moment_plane_off = true;
          if (!o.no_plane) check_yield(su, st, *f, options, starts[k], memos[k], lengths[k], peak, beside_hinge, o);
        }
        if (o.no_plane) {
          st.forces = *f;
          no_plane[k] = static_cast<size_t>(&st - stations[k].data());
          return;
        }
        // Under loads along the bar, its working section is complete only
        // once written from the forces of a solve.
        converged = converged && o.converged && (st.peak < 0 || with_forces[k]);
        // A bar carried by the forces of the last solve is compatible only
        // once its moments have stopped changing.
        // An off-axis centroid couples the axial force and the moments: the
        // axial force must have stopped changing, and under an axial force
        // the moments too.
        const bool couples = eccentric[k] && axial_max > options.tol_force * axial_floor;
        if ((carried[k] == Carried::ByForces || coupled[k] || couples) && st.weight != 0.0) {
          const double m = st.forces ? std::max({std::fabs((*f)[4]), std::fabs((*f)[5]), std::fabs((*st.forces)[4]),
                                                 std::fabs((*st.forces)[5]), moment_floor,
                                                 couples ? axial_floor * depths[k] : 0.0})
                                     : 0.0;
          converged = converged && st.forces && std::fabs((*f)[4] - (*st.forces)[4]) <= options.tol_force * m &&
                      std::fabs((*f)[5] - (*st.forces)[5]) <= options.tol_force * m;
        }
        if (eccentric[k] && st.weight != 0.0) {
          const double n = st.forces ? std::max({std::fabs((*f)[0]), std::fabs((*st.forces)[0]), axial_floor}) : 0.0;
          converged = converged && st.forces && std::fabs((*f)[0] - (*st.forces)[0]) <= options.tol_force * n;
        }
        moved = st.forces ? std::max({moved, std::fabs((*f)[4] - (*st.forces)[4]), std::fabs((*f)[5] - (*st.forces)[5])})
                          : INFINITY;
        st.forces = *f;
        if (&st == &stations[k].front()) bar_states[k] = std::move(o.state);
      }
      bar_converged[k] = converged ? 1 : 0;
      bar_creeping[k] = moved <= kCreep * moment_floor ? 1 : 0;
    });
    for (size_t k = 0; k < nb; ++k) {
      if (bar_failed[k]) return Err{bar_error(K::NoForces, setups[k].bar)};
      if (no_plane[k]) {
        const Station& st = stations[k][*no_plane[k]];
        FireError e = bar_error(K::AxialCapacity, setups[k].bar);
        e.at = st.xi * lengths[k];
        e.value = (*st.forces)[0];
        e.capacity = axial_limits[k][0];
        e.tension = axial_limits[k][1];
        return Err{std::move(e)};
      }
    }
    creeping = std::all_of(bar_creeping.begin(), bar_creeping.end(), [](char c) { return c != 0; });
    std::vector<FireBarState> states;
    states.reserve(nb);
    bool all = true;
    for (size_t k = 0; k < nb; ++k) {
      all = all && bar_converged[k];
      states.push_back(std::move(*bar_states[k]));
    }
    // The turns of the hinges and zone stations, by Newton: the moments of
    // the unit cases give how the bar moments there follow the turns, in
    // this solve's working model exactly; a zone station's own moment also
    // follows its plane along the ray (the curvature there that the elastic
    // section and its turn give).  What no turn can remove at a hinge is a
    // mechanism: loaded beyond the capacities of its hinges the member
    // fails; a hinge it leaves below its capacity unloads.  A hinge whose
    // rotation would turn back closes.
    if (!hinged.empty()) {
      const size_t h = hinged.size();
      std::vector<TurnRow> rows(h);
      std::vector<double> moved(h * h, 0.0);
      double s_ref = 0.0;
      for (size_t a = 0; a < h; ++a) {
        const auto [k, j] = hinged[a];
        const vm::Props& cold = setups[k].cold_props;
        s_ref = std::max(s_ref, setups[k].cold_material.e * std::max(cold.iy, cold.iz) / lengths[k]);
        const Station& st = stations[k][j];
        rows[a] = TurnRow{&setups[k], &st, st.hinge || st.zone, st.zone, st.weight * lengths[k]};
      }
      for (size_t a = 0; a < h; ++a) {
        if (!rows[a].active) continue;
        const auto [k, j] = hinged[a];
        const Station& st = stations[k][j];
        for (size_t b = 0; b < h; ++b) {
          if (!rows[b].active) continue;
          const auto fu = vlx_analysis::statics::case_forces_at(solved->cases[1 + b], setups[k].position, st.xi);
          if (!fu) return Err{bar_error(K::NoForces, setups[k].bar)};
          moved[a * h + b] = fire_ray_moment(st.ray, *fu);
        }
      }
      const TurnSteps steps = fire_solve_turns(rows, moved, s_ref, options.eps_dead);
      // What the first step leaves at each hinge, relative to its capacity.
      size_t under = h;
      double worst_over = 0.0, worst_under = 0.0;
      std::vector<double> left(h, 0.0);
      for (size_t a = 0; a < h; ++a) {
        const Station& st = stations[hinged[a].first][hinged[a].second];
        if (!st.hinge) continue;
        left[a] = st.excess;
        for (size_t b = 0; b < h; ++b) left[a] += moved[a * h + b] * steps.first[b];
        const double relative = left[a] / std::max(std::fabs(st.cap.moment), 1e-300);
        worst_over = std::max(worst_over, relative);
        if (relative < -1e-6 && relative < worst_under) {
          worst_under = relative;
          under = a;
        }
      }
      if (worst_over > 1e-6 && under == h) {
        // The hinge named is the first, in bar and station order, of those
        // the mechanism overloads the most.
        const std::vector<double> overload = fire_mechanism_overload(rows, moved, left);
        double most = 0.0;
        for (size_t a = 0; a < h; ++a)
          if (rows[a].active && !rows[a].zone) most = std::max(most, overload[a] / std::fabs(rows[a].st->cap.moment));
        size_t over = h;
        for (size_t a = 0; a < h && over == h; ++a)
          if (rows[a].active && !rows[a].zone && overload[a] / std::fabs(rows[a].st->cap.moment) >= most * (1.0 - 1e-6))
            over = a;
        const auto [k, j] = hinged[over];
        const Station& st = stations[k][j];
        FireError e = bar_error(K::Mechanism, setups[k].bar);
        e.at = st.xi * lengths[k];
        e.value = st.cap.moment + overload[over];
        e.capacity = st.cap.moment;
        return Err{std::move(e)};
      }
      for (size_t a = 0; a < h; ++a) {
        Station& st = stations[hinged[a].first][hinged[a].second];
        if (st.zone) {
          st.psi += steps.step[a];
          continue;
        }
        if (!st.hinge) continue;
        st.phi += steps.step[a];
        if (a == under || st.phi < 0.0) {  // the section carries its moment again
          st.hinge = false;
          st.phi = 0.0;
          all = false;
        }
      }
    }
    // G, H.
    if (all) {
      FireSolution done{std::move(c), std::move(states), i};
      if (auto e = detail::slender_member(model, setups, done, stop)) return Err{std::move(*e)};
      return done;
    }
    for (auto& list : stations)
      for (Station& st : list) {
        std::swap(st.e, st.e_next);
        std::swap(st.free, st.free_next);
        std::swap(st.c, st.c_next);
        st.tangent = st.tangent_next;
      }
  }
  FireError e = bar_error(K::NotConverged, 0);
  e.count = options.max_iterations;
  return Err{std::move(e)};
}

}  // namespace vlx_fire::newton

