// Timing of the complete modal analysis and of a CQC response spectrum on
// spatial building frames of about 3,000 and 6,000 free DOFs (consistent
// mass).  For each frame it writes the K and M it solved (raw doubles: n,
// then K and M column by column) and the frame itself (JSON: nodes, bars,
// section, material, fixed nodes) so that bench/modal_eigen_bench.py can time
// scipy.linalg.eigh and OpenSeesPy on the same problem.  Peak resident
// memory is printed after each frame, with the time of the mass assembly
// alone, prismatic and with every bar haunched on offsets.  A stand-alone program, not part of
// the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: modal_bench OUT_DIR [storeys...]  (default 17 and 34)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "building_frame.hpp"
#include "frame_json.hpp"
#include "model/validate.hpp"
#include "bench_clock.hpp"
#include "solver/dense_form.hpp"

namespace {

using bench::Clock, bench::seconds_since, bench::peak_mb;

constexpr double kE = 3e10, kNu = 0.2, kRho = 2500.0;
using bench::kFrameA, bench::kFrameIx, bench::kFrameIy, bench::kFrameIz;

// A building of 3 x 3 columns per storey.
vlx_model::Model building(int storeys) {
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = kE;
  mat.nu = kNu;
  mat.rho = kRho;
  return bench::building_frame(3, storeys, mat);
}

void write_frame(const std::string& path, const vlx_model::Model& m) {
  bench::write_frame_json(path, {kE, kNu, kRho, kFrameA, kFrameIx, kFrameIy, kFrameIz}, m, "fixed",
                          [](std::FILE* f, const vlx_model::Support& s) {
                            std::fprintf(f, "%lld", static_cast<long long>(s.node));
                          });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: modal_bench OUT_DIR [storeys...]\n");
    return 2;
  }
  const std::string out = argv[1];
  std::vector<int> sizes;
  for (int k = 2; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (sizes.empty()) sizes = {17, 34};
  for (int storeys : sizes) {
    const vlx_model::Model m = building(storeys);
    auto t0 = Clock::now();
    auto r = vlx_analysis::dynamics::modal_analysis(m, {});
    const double t_modal = seconds_since(t0);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return 1;
    }
    const double mb_modal = peak_mb();
    const vlx_analysis::dynamics::Spectrum spec{vlx_analysis::dynamics::Ec8Design{2.0, 1.2, 0.15, 0.5, 2.0, 1.5, 0.2}};
    t0 = Clock::now();
    const auto rs = vlx_analysis::dynamics::response_spectrum(*r, 0, spec, true, 0.05);
    const double t_cqc = seconds_since(t0);
    // The pair it solved, formed again to be written out.
    auto index = vlx_model::validate(m).value();
    auto dofs = vlx_assembly::DofMap::build(m, index).value();
    auto rot = vlx_assembly::node_rotations(m, index);
    auto bars = vlx_assembly::bar_kinematics(m, index, rot).value();
    auto springs = vlx_assembly::elastic_springs(m, index).value();
    const Eigen::MatrixXd k = vlx_solver::dense_of(vlx_assembly::assemble_stiffness(bars, dofs, springs).value());
    auto tm = Clock::now();
    const Eigen::MatrixXd mass = vlx_assembly::assemble_mass(bars, dofs, rot);
    const double t_mass = seconds_since(tm);
    // The same frame with every bar haunched (1/P law, 1.25 times the
    // section at its ends) on 0.3 m offsets: its mass integrated along the
    // bars and carried by the arms.
    vlx_model::Model haunched = m;
    const vlx_model::Props p0 = std::get<vlx_model::SectionConstant>(m.sections[0].kind).props;
    vlx_model::Props pe = p0;
    pe.sx *= 1.25, pe.iy *= 1.25, pe.iz *= 1.25, pe.ix *= 1.25;
    haunched.sections[0].kind = vlx_model::SectionVarPara{pe, p0, pe};
    for (auto& b : haunched.bars) b.ecc_or = b.ecc_ex = vlx_model::Vec3{0.0, 0.0, -0.3};
    auto hbars = vlx_assembly::bar_kinematics(haunched, index, rot).value();
    tm = Clock::now();
    const Eigen::MatrixXd hmass = vlx_assembly::assemble_mass(hbars, dofs, rot);
    const double t_hmass = seconds_since(tm);
    const std::string tag = "frame_" + std::to_string(storeys);
    bench::write_pair(out + "/" + tag + ".bin", k, mass);
    write_frame(out + "/" + tag + ".json", m);
    std::printf("{\"case\": \"%s\", \"free_dofs\": %zu, \"modal_seconds\": %.6f, \"cqc_seconds\": %.6f, "
                "\"mass_seconds\": %.6f, \"mass_seconds_haunched_offset\": %.6f, \"bars\": %zu, "
                "\"base_shear\": %.9e, \"peak_mb_after_modal\": %.1f, \"first\": [",
                tag.c_str(), dofs.n_free, t_modal, t_cqc, t_mass, t_hmass, bars.size(), rs.base_shear, mb_modal);
    (void)hmass;
    for (size_t i = 0; i < 10 && i < r->modes.size(); ++i)
      std::printf("%s%.9e", i ? ", " : "", r->modes[i].frequency);
    std::printf("]}\n");
    std::fflush(stdout);
  }
  return 0;
}
