// Timing of the complete modal analysis and of a CQC response spectrum on
// spatial building frames of about 3,000 and 6,000 free DOFs (consistent
// mass).  For each frame it writes the K and M it solved (raw doubles: n,
// then K and M column by column) and the frame itself (JSON: nodes, bars,
// section, material, fixed nodes) so that bench/modal_eigen_bench.py can time
// scipy.linalg.eigh and OpenSeesPy on the same problem.  Peak resident
// memory is printed after each frame.  A stand-alone program, not part of
// the test suites; cmake -DVLX_BUILD_BENCH=ON builds it.
// Usage: modal_bench OUT_DIR [storeys...]  (default 17 and 34)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "analysis/dynamics/modal.hpp"
#include "analysis/dynamics/spectrum.hpp"
#include "analysis/stability/buckling.hpp"
#include "assembly/bar_kinematics.hpp"
#include "assembly/elastic_springs.hpp"
#include "assembly/mass_assembly.hpp"
#include "assembly/stiffness_assembly.hpp"
#include "model/validate.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double s_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double peak_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void write_pair(const std::string& path, const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const double n = static_cast<double>(a.rows());
  std::fwrite(&n, sizeof n, 1, f);
  std::fwrite(a.data(), sizeof(double), static_cast<size_t>(a.size()), f);
  std::fwrite(b.data(), sizeof(double), static_cast<size_t>(b.size()), f);
  std::fclose(f);
}

constexpr double kE = 3e10, kNu = 0.2, kRho = 2500.0;
constexpr double kA = 0.16, kIx = 3.6e-3, kIy = 2.1e-3, kIz = 2.2e-3;

// A building of 3 x 3 columns per storey, beams both ways, each member in
// two bars, fixed bases.
vlx_model::Model building(int storeys) {
  const int side = 3;
  vlx_model::Model m;
  vlx_model::Material mat;
  mat.id = 1;
  mat.e = kE;
  mat.nu = kNu;
  mat.rho = kRho;
  m.materials.push_back(mat);
  vlx_model::Props p;
  p.sx = kA;
  p.ix = kIx;
  p.iy = kIy;
  p.iz = kIz;
  m.sections.push_back({1, std::nullopt, vlx_model::SectionConstant{p}});
  auto id = [&](int i, int j, int k) { return static_cast<vlx_model::Id>(1 + i + side * (j + side * k)); };
  for (int k = 0; k <= storeys; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) m.nodes.push_back({id(i, j, k), {6.0 * i, 6.0 * j, 3.5 * k}});
  vlx_model::Id next = static_cast<vlx_model::Id>(m.nodes.size()) + 1, bar = 1;
  auto member = [&](vlx_model::Id a, vlx_model::Id b) {
    const auto& pa = m.nodes[static_cast<size_t>(a - 1)].pos;
    const auto& pb = m.nodes[static_cast<size_t>(b - 1)].pos;
    const vlx_model::Id mid = next++;
    m.nodes.push_back({mid, {(pa.x + pb.x) / 2, (pa.y + pb.y) / 2, (pa.z + pb.z) / 2}});
    for (auto [n1, n2] : {std::pair{a, mid}, std::pair{mid, b}}) {
      vlx_model::Bar x;
      x.id = bar++;
      x.n1 = n1;
      x.n2 = n2;
      x.section = 1;
      x.material = 1;
      m.bars.push_back(x);
    }
  };
  for (int k = 0; k < storeys; ++k)
    for (int j = 0; j < side; ++j)
      for (int i = 0; i < side; ++i) {
        member(id(i, j, k), id(i, j, k + 1));
        if (i + 1 < side) member(id(i, j, k + 1), id(i + 1, j, k + 1));
        if (j + 1 < side) member(id(i, j, k + 1), id(i, j + 1, k + 1));
      }
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      vlx_model::Support s;
      s.node = id(i, j, 0);
      s.blocked.fill(true);
      s.kind = vlx_model::SupportRigid{};
      m.supports.push_back(s);
    }
  return m;
}

void write_frame(const std::string& path, const vlx_model::Model& m) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fprintf(f, "{\"E\": %.17g, \"nu\": %.17g, \"rho\": %.17g, \"A\": %.17g, \"J\": %.17g, \"Iy\": %.17g, "
                  "\"Iz\": %.17g,\n \"nodes\": [",
               kE, kNu, kRho, kA, kIx, kIy, kIz);
  for (size_t k = 0; k < m.nodes.size(); ++k)
    std::fprintf(f, "%s[%lld, %.17g, %.17g, %.17g]", k ? ", " : "", static_cast<long long>(m.nodes[k].id),
                 m.nodes[k].pos.x, m.nodes[k].pos.y, m.nodes[k].pos.z);
  std::fprintf(f, "],\n \"bars\": [");
  for (size_t k = 0; k < m.bars.size(); ++k)
    std::fprintf(f, "%s[%lld, %lld, %lld]", k ? ", " : "", static_cast<long long>(m.bars[k].id),
                 static_cast<long long>(m.bars[k].n1), static_cast<long long>(m.bars[k].n2));
  std::fprintf(f, "],\n \"fixed\": [");
  for (size_t k = 0; k < m.supports.size(); ++k)
    std::fprintf(f, "%s%lld", k ? ", " : "", static_cast<long long>(m.supports[k].node));
  std::fprintf(f, "]}\n");
  std::fclose(f);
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
    const double t_modal = s_since(t0);
    if (!r) {
      std::fprintf(stderr, "%s\n", r.error().message().c_str());
      return 1;
    }
    const double mb_modal = peak_mb();
    const vlx_analysis::dynamics::Spectrum spec{vlx_analysis::dynamics::Ec8Design{2.0, 1.2, 0.15, 0.5, 2.0, 1.5, 0.2}};
    t0 = Clock::now();
    const auto rs = vlx_analysis::dynamics::response_spectrum(*r, 0, spec, true, 0.05);
    const double t_cqc = s_since(t0);
    // The pair it solved, formed again to be written out.
    auto index = vlx_model::validate(m).value();
    auto dofs = vlx_assembly::DofMap::build(m, index).value();
    auto rot = vlx_assembly::node_rotations(m, index);
    auto bars = vlx_assembly::bar_kinematics(m, index, rot).value();
    auto springs = vlx_assembly::elastic_springs(m, index).value();
    const Eigen::MatrixXd k = vlx_analysis::dynamics::dense_of(vlx_assembly::assemble_stiffness(bars, dofs, springs).value());
    const Eigen::MatrixXd mass = vlx_assembly::assemble_mass(bars, dofs, rot);
    const std::string tag = "frame_" + std::to_string(storeys);
    write_pair(out + "/" + tag + ".bin", k, mass);
    write_frame(out + "/" + tag + ".json", m);
    std::printf("{\"case\": \"%s\", \"free_dofs\": %zu, \"modal_seconds\": %.6f, \"cqc_seconds\": %.6f, "
                "\"base_shear\": %.9e, \"peak_mb_after_modal\": %.1f, \"first\": [",
                tag.c_str(), dofs.n_free, t_modal, t_cqc, rs.base_shear, mb_modal);
    for (size_t i = 0; i < 10 && i < r->modes.size(); ++i)
      std::printf("%s%.9e", i ? ", " : "", r->modes[i].frequency);
    std::printf("]}\n");
    std::fflush(stdout);
  }
  return 0;
}
