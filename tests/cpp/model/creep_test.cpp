// Concrete laws: EN 1992-1-1 Annex B creep and 3.1.4 shrinkage against the
// code's own formulas written out here independently, the published values
// of the other codes, the creep-strain rules, relaxation time and the
// printed form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/panic.hpp"
#include "model/creep.hpp"

using vlx_model::creep::CementClass;
using vlx_model::creep::ConcreteCode;
using vlx_model::creep::TimeDependentConcrete;

namespace {

// Sets just the code and fck; every other parameter keeps its record default (cement Normal, rh
// 80, h0 200, ts 7, km 1), and several expected values below are built on those defaults.
TimeDependentConcrete law(ConcreteCode code, double fck) {
  TimeDependentConcrete c;
  c.code = code;
  c.fck = fck;
  return c;
}

// The loops over this list check rules common to all the codes, so an enumerator left out here
// would escape them without any test failing.
const std::vector<ConcreteCode> kAllCodes = {
    ConcreteCode::Ec2,  ConcreteCode::Bpel91, ConcreteCode::Ceb90,   ConcreteCode::BpelBl,
    ConcreteCode::Fib2010, ConcreteCode::AciB3, ConcreteCode::Bhp1, ConcreteCode::Bhp2,
    ConcreteCode::Ec2Bhp1, ConcreteCode::Ec2Bhp2};

// EN 1992-1-1 Annex B, eqs. (B.1)-(B.9), in the code's own decomposition
// phi = phi_0 beta_c(t, t0) with phi_0 = phi_RH beta(fcm) beta(t0).
double en1992_creep(double fck, double rh, double h0, int alpha, double t, double t0) {
  double fcm = fck + 8.0;
  // Strength reductions that apply above fcm 35. For fck 30, fcm is 38 and they come to about
  // 0.944, 0.984 and 0.960; at fcm 35 all three equal 1, so the two branches below meet without a
  // jump.
  double a1 = std::pow(35.0 / fcm, 0.7), a2 = std::pow(35.0 / fcm, 0.2),
         a3 = std::pow(35.0 / fcm, 0.5);
  double phi_rh = fcm <= 35.0 ? 1.0 + (1.0 - rh / 100.0) / (0.1 * std::cbrt(h0))
                              : (1.0 + (1.0 - rh / 100.0) / (0.1 * std::cbrt(h0)) * a1) * a2;
  double beta_fcm = 16.8 / std::sqrt(fcm);
  // alpha is -1, 0 or 1 for slow, normal and rapid cement. With 0 the factor is 1 and t0 stays as
  // it is; with 1 a loading age of 28 becomes about 32.5 days.
  double t0_mod = t0 * std::pow(9.0 / (2.0 + std::pow(t0, 1.2)) + 1.0, alpha);  // (B.9)
  // Slow cement loaded at 1 day reaches this floor: 9 / (2 + 1) + 1 = 4, and 4 to the power -1
  // gives 0.25 day, raised to 0.5.
  if (t0_mod < 0.5) t0_mod = 0.5;
  double beta_t0 = 1.0 / (0.1 + std::pow(t0_mod, 0.2));
  // The cap matters for thick members: fck 25, rh 80, h0 600 gives about 1582, cut to 1500. Above
  // fcm 35 both the constant term and the cap shrink by a3.
  double beta_h = fcm <= 35.0 ? std::min(1.5 * (1.0 + std::pow(0.012 * rh, 18)) * h0 + 250.0, 1500.0)
                              : std::min(1.5 * (1.0 + std::pow(0.012 * rh, 18)) * h0 + 250.0 * a3,
                                         1500.0 * a3);
  // Needs t >= t0: just before loading the base is negative and pow with exponent 0.3 gives NaN.
  // The caller meets this by passing t0 plus a positive duration.
  double beta_c = std::pow((t - t0) / (beta_h + t - t0), 0.3);
  return phi_rh * beta_fcm * beta_t0 * beta_c;
}

// EN 1992-1-1 3.1.4 (6) and Annex B.2: drying plus autogenous shrinkage.
// alpha_ds1 = 3, 4, 6 and alpha_ds2 = 0.13, 0.12, 0.11 for S, N, R.
double en1992_shrinkage(double fck, double rh, double h0, double ts, CementClass cem, double t) {
  double fcm = fck + 8.0;
  // Any class other than Slow and Normal takes the rapid values here and on the next line.
  double ds1 = cem == CementClass::Slow ? 3.0 : cem == CementClass::Normal ? 4.0 : 6.0;
  double ds2 = cem == CementClass::Slow ? 0.13 : cem == CementClass::Normal ? 0.12 : 0.11;
  // Falls to 0 at rh 100, where drying stops; at rh 50 it is 1.55 * (1 - 0.125) = 1.356.
  double beta_rh = 1.55 * (1.0 - std::pow(rh / 100.0, 3));
  double eps_cd0 = 0.85 * ((220.0 + 110.0 * ds1) * std::exp(-ds2 * fcm / 10.0)) * 1e-6 * beta_rh;
  // Table 3.3, linear in between.
  const double hs[] = {100, 200, 300, 500}, ks[] = {1.0, 0.85, 0.75, 0.70};
  // Covers the sizes outside the table, 1.0 up to h0 100 and 0.70 beyond 500; the loop replaces it
  // for sizes within.
  double kh = h0 <= 100 ? 1.0 : 0.70;
  // The intervals are open below and closed above, so a size on a table point matches one interval
  // at most. For h0 250 the second one applies: 0.85 - 0.10 * 50 / 100 = 0.80.
  for (int i = 0; i < 3; ++i)
    if (h0 > hs[i] && h0 <= hs[i + 1]) kh = ks[i] + (ks[i + 1] - ks[i]) * (h0 - hs[i]) / (hs[i + 1] - hs[i]);
  // Without the test on t the ratio would turn negative before drying starts. For h0 100 the
  // constant is 0.04 * 1000 = 40, so half the drying shrinkage is reached 40 days after ts.
  double beta_ds = t > ts ? (t - ts) / ((t - ts) + 0.04 * std::sqrt(h0 * h0 * h0)) : 0.0;
  // The autogenous part depends on neither ts nor humidity, so it is present from age 0. A
  // negative t would give NaN through the square root, which is why negative ages are not checked
  // against this function.
  double eps_ca = 2.5 * (fck - 10.0) * 1e-6 * (1.0 - std::exp(-0.2 * std::sqrt(t)));
  return beta_ds * kh * eps_cd0 + eps_ca;
}

}  // namespace

// Runs every case over every pair of loading age and duration, 6 * 4 * 4 = 96 comparisons with the
// reference function.
TEST(Ec2Creep, MatchesAnnexBAcrossHumiditySizeCementAndAge) {
  struct Case {
    double fck, rh, h0;
    CementClass cem;
    // Must be kept in step with cem by hand (Slow -1, Normal 0, Rapid 1): the law reads cem while
    // the reference reads alpha.
    int alpha;
  };
  // fck 25 keeps fcm <= 35 (no alpha factors); the others take them.
  const Case cases[] = {{25, 50, 100, CementClass::Normal, 0},  {25, 80, 600, CementClass::Slow, -1},
                        {40, 50, 250, CementClass::Rapid, 1},   {40, 80, 200, CementClass::Normal, 0},
                        {60, 65, 1000, CementClass::Slow, -1},  {30, 95, 150, CementClass::Rapid, 1}};
  // Loading at 1 day on slow cement exercises the 0.5 day floor of the modified loading age.
  const double t0s[] = {1.0, 3.0, 28.0, 90.0};
  // Days under load, added to t0 to give t, so each comparison lies after loading.
  const double ds[] = {0.5, 10.0, 365.0, 36500.0};
  for (const Case& c : cases) {
    TimeDependentConcrete l = law(ConcreteCode::Ec2, c.fck);
    l.rh = c.rh;
    l.h0 = c.h0;
    l.cement = c.cem;
    for (double t0 : t0s)
      for (double d : ds) {
        double want = en1992_creep(c.fck, c.rh, c.h0, c.alpha, t0 + d, t0);
        EXPECT_NEAR(l.creep_coefficient(t0 + d, t0), want, 1e-12 * want)
            << "fck " << c.fck << " rh " << c.rh << " h0 " << c.h0 << " t0 " << t0 << " d " << d;
      }
  }
}

// A fixed number checks the law independently of en1992_creep, so a mistake shared by the law and
// that function would still show. Cement is left at its default, Normal, for which the loading age
// is not modified.
TEST(Ec2Creep, HandComputedValue) {
  // C30/37, RH 50 %, h0 = 150 mm, normal cement, loaded at 28 days, t = 10000:
  // phi_RH = (1 + 0.5/(0.1*150^(1/3)) * (35/38)^0.7) * (35/38)^0.2 = 1.857588,
  // beta(fcm) = 16.8/sqrt(38) = 2.725320, beta(t0) = 1/(0.1 + 28^0.2) = 0.488450,
  // beta_H = 1.5(1 + 0.6^18) 150 + 250 (35/38)^0.5 = 464.9516,
  // beta_c = (9972/(464.9516 + 9972))^0.3 = 0.986422  (Python float64)
  TimeDependentConcrete l = law(ConcreteCode::Ec2, 30.0);
  l.rh = 50.0;
  l.h0 = 150.0;
  EXPECT_NEAR(l.creep_coefficient(10000.0, 28.0), 2.439209801499146, 1e-12);
}

TEST(Ec2Shrinkage, MatchesSection314) {
  struct Case {
    double fck, rh, h0, ts;
    CementClass cem;
  };
  // The sizes 80 and 750 lie outside the kh table, and 150, 250 and 400 fall inside its three
  // intervals, so both the end values and the interpolation are compared.
  const Case cases[] = {{30, 50, 80, 3, CementClass::Normal},   {30, 80, 150, 7, CementClass::Slow},
                        {45, 60, 250, 7, CementClass::Rapid},   {45, 70, 400, 14, CementClass::Normal},
                        {60, 90, 750, 1, CementClass::Slow}};
  for (const Case& c : cases) {
    TimeDependentConcrete l = law(ConcreteCode::Ec2, c.fck);
    l.rh = c.rh;
    l.h0 = c.h0;
    l.ts = c.ts;
    l.cement = c.cem;
    // 0.5 precedes drying in each case, ts itself is the boundary where the drying part is still
    // 0, and ts + 1 is just past it.
    for (double t : {0.5, c.ts, c.ts + 1.0, 100.0, 1000.0, 30000.0}) {
      double want = en1992_shrinkage(c.fck, c.rh, c.h0, c.ts, c.cem, t);
      EXPECT_NEAR(l.shrinkage(t), want, 1e-12 * std::fabs(want) + 1e-18) << "h0 " << c.h0 << " t " << t;
    }
  }
  // Before drying starts only the autogenous part remains; a negative age
  // is floored at 0 (no shrinkage at all).
  TimeDependentConcrete l = law(ConcreteCode::Ec2, 40.0);
  // Age 5 is below the default ts of 7, and 30 is fck - 10.
  EXPECT_DOUBLE_EQ(l.shrinkage(5.0), 2.5e-6 * 30.0 * (1.0 - std::exp(-0.2 * std::sqrt(5.0))));
  EXPECT_EQ(l.shrinkage(-3.0), 0.0);
}

TEST(StrengthAndModulus, PublishedValuesAt28Days) {
  // 4.8 is fcm / 10 for fck 40, that is (40 + 8) / 10; the modulus is in MPa.
  const double e_ec2 = 22000.0 * std::pow(4.8, 0.3);
  const double e_mc = 21500.0 * std::pow(4.8, 1.0 / 3.0);
  EXPECT_NEAR(e_ec2, 35220.5, 0.5);
  for (ConcreteCode c : {ConcreteCode::Ec2, ConcreteCode::Ec2Bhp1, ConcreteCode::Ec2Bhp2}) {
    EXPECT_NEAR(law(c, 40).modulus(28), e_ec2, 1e-9);
    EXPECT_NEAR(law(c, 40).strength(28), 48.0, 1e-12);
  }
  EXPECT_NEAR(law(ConcreteCode::Ceb90, 40).modulus(28), e_mc, 1e-9);
  EXPECT_NEAR(law(ConcreteCode::Fib2010, 40).modulus(28), e_mc, 1e-9);
  // BPEL takes fck itself as the strength at 28 days, without the 8 MPa added by the EN laws
  // above.
  EXPECT_DOUBLE_EQ(law(ConcreteCode::Bpel91, 40).strength(28), 40.0);
  EXPECT_NEAR(law(ConcreteCode::Bpel91, 40).modulus(28), 11000.0 * std::cbrt(40.0), 1e-9);
  // B3 starts from a mean strength of fck + 8.3 = 48.3 and applies t / (4 + 0.85 t), which at 28
  // days is 28 / 27.8, slightly above 1.
  EXPECT_NEAR(law(ConcreteCode::AciB3, 40).strength(28), 48.3 * 28.0 / 27.8, 1e-12);
  // km multiplies every modulus.
  TimeDependentConcrete scaled = law(ConcreteCode::Ceb90, 40);
  scaled.km = 1.2;
  EXPECT_NEAR(scaled.modulus(28), 1.2 * e_mc, 1e-9);
  // Early ages: EN strength growth beta_cc, BPEL fcj, ages floored at 1e-6.
  EXPECT_NEAR(law(ConcreteCode::Ec2, 40).strength(7), 48.0 * std::exp(0.25 * (1 - std::sqrt(4.0))), 1e-12);
  // The growth constants change with strength: fck 30 reaches 7 / 10.57, about 66 % of its
  // strength at 7 days, while fck 50 on the next line reaches 7 / 8.05, about 87 %.
  EXPECT_NEAR(law(ConcreteCode::Bpel91, 30).strength(7), 7.0 / (4.76 + 0.83 * 7.0) * 30.0, 1e-12);
  EXPECT_NEAR(law(ConcreteCode::Bpel91, 50).strength(7), 7.0 / (1.40 + 0.95 * 7.0) * 50.0, 1e-12);
  EXPECT_TRUE(std::isfinite(law(ConcreteCode::Ec2, 40).modulus(0.0)));
}

TEST(CreepCoefficient, ZeroUntilLoadedUnderEveryCode) {
  for (ConcreteCode c : kAllCodes) {
    TimeDependentConcrete l = law(c, 45.0);
    // The mix contents and ag default to 0, so they are given non-zero values for every code and
    // one loop body serves the whole list.
    l.w = 180;
    l.c = 400;
    l.ag = 1800;
    // Exact comparison: at the loading age, and before it on the next line, the result must be 0
    // itself and not a small number or NaN.
    EXPECT_EQ(l.creep_coefficient(28.0, 28.0), 0.0) << static_cast<int>(c);
    EXPECT_EQ(l.creep_coefficient(10.0, 28.0), 0.0) << static_cast<int>(c);
    double later = l.creep_coefficient(1028.0, 28.0);
    EXPECT_GT(later, 0.0) << static_cast<int>(c);
    // Creep must still be growing, 1000 days under load against 100.
    EXPECT_GT(later, l.creep_coefficient(128.0, 28.0)) << static_cast<int>(c);
  }
}

TEST(CreepCoefficient, OtherCodesInClosedForm) {
  // CEB-FIP MC90 2.1.6.4: phi_0 = phi_RH beta(fcm) beta(t0), beta_H capped at 1500.
  TimeDependentConcrete ceb = law(ConcreteCode::Ceb90, 30);
  ceb.rh = 60;
  ceb.h0 = 300;
  // 0.4 is 1 - rh / 100 and 3.0 is h0 / 100, giving about 1.603.
  double phi_rh = 1.0 + 0.4 / (0.46 * std::cbrt(3.0));
  // 0.72 is 1.2 * rh / 100. The sum is about 701, so the cap does not act in this case.
  double beta_h = std::min(150.0 * (1.0 + std::pow(0.72, 18)) * 3.0 + 250.0, 1500.0);
  // 3.8 is fcm / 10 for fck 30, and 500 is the time under load, 507 - 7.
  double want = phi_rh * 5.3 / std::sqrt(3.8) / (0.1 + std::pow(7.0, 0.2)) * std::pow(500.0 / (beta_h + 500.0), 0.3);
  EXPECT_NEAR(ceb.creep_coefficient(507.0, 7.0), want, 1e-12 * want);

  // BPEL 91 annex 1: phi = (ke + k0 100/(100 + t0)) f(t - t0), rm defaulting to h0/20.
  for (ConcreteCode c : {ConcreteCode::Bpel91, ConcreteCode::BpelBl}) {
    TimeDependentConcrete bp = law(c, 35);
    bp.rh = 70;
    bp.h0 = 240;  // rm = 12 cm
    // The two BPEL variants are expected to differ in this term alone; k0 and f below are common
    // to both.
    double ke = c == ConcreteCode::Bpel91 ? 0.4 : 0.2;
    // (120 - rh) / 30 plus (2/3) (100 - rh) / (20 + rm), with rh 70 and rm 12: 1.6667 + 0.625 =
    // 2.2917.
    double k0 = 50.0 / 30.0 + (2.0 / 3.0) * 30.0 / 32.0;
    // sqrt(300) equals 5 sqrt(12), so after 300 days under load exactly half of the final creep is
    // expected.
    double f = std::sqrt(300.0) / (std::sqrt(300.0) + 5.0 * std::sqrt(12.0));
    EXPECT_NEAR(bp.creep_coefficient(328.0, 28.0), (ke + k0 * 100.0 / 128.0) * f, 1e-13);
  }

  // fib MC2010 5.1.9.4.3 basic creep alone (RH 100 % removes drying creep).
  TimeDependentConcrete fib = law(ConcreteCode::Fib2010, 40);
  fib.rh = 100;
  // 30 / 28 uses the loading age unmodified, as normal cement is the default; the factor 100 is
  // the time under load, 128 - 28.
  double basic = 1.8 / std::pow(48.0, 0.7) * std::log(std::pow(30.0 / 28.0 + 0.035, 2) * 100.0 + 1.0);
  EXPECT_NEAR(fib.creep_coefficient(128.0, 28.0), basic, 1e-13);
}

TEST(OtherCodes, MatchIndependentReferenceValues) {
  // tests/cpp/model/fixtures/creep_reference.py: fck 50, rh 65, h0 300,
  // ts 5, rho_s 0.01, jb 1, w 170, c 420, ag 1800, normal cement.
  struct Row {
    ConcreteCode code;
    // Selects the method a row checks: creep_coefficient(t, t0) when true, otherwise shrinkage(t),
    // where t0 is just a 0 placeholder.
    bool creep;
    double t, t0, want;
  };
  // At 3 days drying has not begun (ts 5): B3 gives exactly 0 while the other codes already show
  // shrinkage. Bhp1 and Ec2Bhp1 share their shrinkage at 400 and 20000 days but not at 3 and 20,
  // so the early rows are what tell them apart; the same holds for Bhp2 and Ec2Bhp2.
  const Row rows[] = {
      {ConcreteCode::Fib2010, true, 8.0, 3.0, 0.7211710213559959},
      {ConcreteCode::AciB3, true, 8.0, 3.0, 0.7419547648608608},
      {ConcreteCode::Bhp1, true, 8.0, 3.0, 0.4703949060045211},
      {ConcreteCode::Bhp2, true, 8.0, 3.0, 0.38293425379484003},
      {ConcreteCode::Ec2Bhp1, true, 8.0, 3.0, 0.4810963534448241},
      {ConcreteCode::Ec2Bhp2, true, 8.0, 3.0, 0.41797822464238515},
      {ConcreteCode::Fib2010, true, 128.0, 28.0, 0.5972090611029509},
      {ConcreteCode::AciB3, true, 128.0, 28.0, 0.7205176737433485},
      {ConcreteCode::Bhp1, true, 128.0, 28.0, 0.6871605803227248},
      {ConcreteCode::Bhp2, true, 128.0, 28.0, 0.49222732034038025},
      {ConcreteCode::Ec2Bhp1, true, 128.0, 28.0, 0.5375878550633183},
      {ConcreteCode::Ec2Bhp2, true, 128.0, 28.0, 0.3920660188128508},
      {ConcreteCode::Fib2010, true, 10028.0, 28.0, 1.163180791724839},
      {ConcreteCode::AciB3, true, 10028.0, 28.0, 2.2630155873332862},
      {ConcreteCode::Bhp1, true, 10028.0, 28.0, 1.8333476732123535},
      {ConcreteCode::Bhp2, true, 10028.0, 28.0, 0.9380370251553163},
      {ConcreteCode::Ec2Bhp1, true, 10028.0, 28.0, 1.7777091481575171},
      {ConcreteCode::Ec2Bhp2, true, 10028.0, 28.0, 0.8814115787520584},
      {ConcreteCode::Fib2010, false, 3.0, 0.0, 3.0185827269512845e-05},
      {ConcreteCode::AciB3, false, 3.0, 0.0, 0.0},
      {ConcreteCode::Bhp1, false, 3.0, 0.0, 2.9565217391304355e-05},
      {ConcreteCode::Bhp2, false, 3.0, 0.0, 2.9565217391304355e-05},
      {ConcreteCode::Ec2Bhp1, false, 3.0, 0.0, 2.8327965517768016e-05},
      {ConcreteCode::Ec2Bhp2, false, 3.0, 0.0, 2.8327965517768016e-05},
      {ConcreteCode::Fib2010, false, 20.0, 0.0, 8.309711033950963e-05},
      {ConcreteCode::AciB3, false, 20.0, 0.0, 2.778797832728248e-05},
      {ConcreteCode::Bhp1, false, 20.0, 0.0, 5.2968212536112304e-05},
      {ConcreteCode::Bhp2, false, 20.0, 0.0, 5.711374707956099e-05},
      {ConcreteCode::Ec2Bhp1, false, 20.0, 0.0, 6.001126165295869e-05},
      {ConcreteCode::Ec2Bhp2, false, 20.0, 0.0, 6.415679619640739e-05},
      {ConcreteCode::Fib2010, false, 400.0, 0.0, 0.00020860267870497756},
      {ConcreteCode::AciB3, false, 400.0, 0.0, 0.0001356309776256249},
      {ConcreteCode::Bhp1, false, 400.0, 0.0, 0.00011918302645176721},
      {ConcreteCode::Bhp2, false, 400.0, 0.0, 0.00017645352975112437},
      {ConcreteCode::Ec2Bhp1, false, 400.0, 0.0, 0.00011918302645176721},
      {ConcreteCode::Ec2Bhp2, false, 400.0, 0.0, 0.00017645352975112437},
      {ConcreteCode::Fib2010, false, 20000.0, 0.0, 0.000402123809741539},
      {ConcreteCode::AciB3, false, 20000.0, 0.0, 0.0003524127030076486},
      {ConcreteCode::Bhp1, false, 20000.0, 0.0, 0.0003192776291876608},
      {ConcreteCode::Bhp2, false, 20000.0, 0.0, 0.0003343202973170066},
      {ConcreteCode::Ec2Bhp1, false, 20000.0, 0.0, 0.0003192776291876608},
      {ConcreteCode::Ec2Bhp2, false, 20000.0, 0.0, 0.0003343202973170066},
  };
  for (const Row& r : rows) {
    TimeDependentConcrete l = law(r.code, 50.0);
    l.rh = 65;
    l.h0 = 300;
    l.ts = 5;
    l.rho_s = 0.01;
    l.jb = 1;
    l.w = 170;
    l.c = 420;
    l.ag = 1800;
    double got = r.creep ? l.creep_coefficient(r.t, r.t0) : l.shrinkage(r.t);
    // The relative tolerance vanishes on the row whose expected value is 0; the added 1e-20 leaves
    // a small allowance there.
    EXPECT_NEAR(got, r.want, 1e-12 * std::fabs(r.want) + 1e-20)
        << static_cast<int>(r.code) << (r.creep ? " creep " : " shrinkage ") << r.t << " " << r.t0;
  }
}

TEST(CreepCoefficient, ReinforcementFactorOnlyWhereItBelongs) {
  // k_r = 1/(1 + n rho_s), n defaulting to 15 (9 for 60 <= fck < 80).
  struct Case {
    ConcreteCode code;
    double fck;
    double kr;
  };
  // With rho_s 0.02, n 15 gives 1 / 1.3 and n 9 gives 1 / 1.18. Strengths 65 and 70 fall in the n
  // 9 range and 85 lies above it, back at 15. The last three codes must ignore the reinforcement,
  // hence 1.0.
  const Case cases[] = {{ConcreteCode::Fib2010, 40, 1 / 1.3},  {ConcreteCode::AciB3, 40, 1 / 1.3},
                        {ConcreteCode::Bhp1, 65, 1 / 1.18},    {ConcreteCode::Bhp2, 85, 1 / 1.3},
                        {ConcreteCode::Ec2Bhp1, 70, 1 / 1.18}, {ConcreteCode::Ec2Bhp2, 50, 1 / 1.3},
                        {ConcreteCode::Ec2, 40, 1.0},          {ConcreteCode::Ceb90, 40, 1.0},
                        {ConcreteCode::Bpel91, 40, 1.0}};
  for (const Case& c : cases) {
    TimeDependentConcrete plain = law(c.code, c.fck);
    plain.w = 170;
    plain.c = 380;
    plain.ag = 1850;
    // Copied after the mix is set, so the two laws differ in rho_s alone and their ratio is the
    // factor itself.
    TimeDependentConcrete reinforced = plain;
    reinforced.rho_s = 0.02;
    double p = plain.creep_coefficient(500, 28), r = reinforced.creep_coefficient(500, 28);
    EXPECT_NEAR(r, c.kr * p, 1e-12 * p) << static_cast<int>(c.code);
    double s = plain.shrinkage(500), sr = reinforced.shrinkage(500);
    EXPECT_NEAR(sr, c.kr * s, 1e-12 * std::fabs(s)) << static_cast<int>(c.code);
  }
}

TEST(Shrinkage, SwellingAndNegativeHumidityFactors) {
  TimeDependentConcrete ceb = law(ConcreteCode::Ceb90, 40);
  ceb.rh = 99.5;
  // Drying time, 1000 less the default ts of 7.
  double x = 993.0;
  double beta_s = std::sqrt(x / (0.035 * 200.0 * 200.0 + x));
  // Shrinkage is positive, so the factor -0.25 used at this humidity makes the result a swelling:
  // 370e-6 * -0.25 * 0.644, about -6.0e-5.
  EXPECT_NEAR(ceb.shrinkage(1000), (160.0 + 50.0 * (9.0 - 4.8)) * 1e-6 * -0.25 * beta_s, 1e-18);
  EXPECT_EQ(ceb.shrinkage(7.0), 0.0);  // before drying

  TimeDependentConcrete b3 = law(ConcreteCode::AciB3, 40);
  b3.w = 180;
  b3.c = 400;
  b3.rh = 99.5;
  EXPECT_LT(b3.shrinkage(1000), 0.0);
  b3.rh = 60;
  EXPECT_GT(b3.shrinkage(1000), 0.0);
  EXPECT_EQ(b3.shrinkage(7.0), 0.0);  // drying starts at max(ts, 1) = 7
  b3.jp = 20;                          // unless jp names another start
  EXPECT_EQ(b3.shrinkage(20.0), 0.0);
  EXPECT_GT(b3.shrinkage(21.0), 0.0);

  // High-strength drying turns to swelling once rh > 72 exp(-0.046 fck) + 75.
  TimeDependentConcrete bhp = law(ConcreteCode::Bhp1, 90);
  bhp.rh = 99;  // 72 exp(-4.14) + 75 = 76.1
  bhp.jb = 1e6;  // keep the autogenous part out
  EXPECT_LT(bhp.shrinkage(1000), 0.0);

  // BPEL: r(t) - r(ts) with r(x) = x / (x + 9 rm).
  TimeDependentConcrete bp = law(ConcreteCode::Bpel91, 35);
  bp.rh = 70;
  bp.rm = 10;
  // With rm 10, 9 rm is 90, so r(100) = 100 / 190 and r(7) = 7 / 97, 7 being the default ts. 30 is
  // 100 - rh and 80 / 40 is 80 / (10 + 3 rm); the whole comes to about 1.09e-4.
  double want = (100.0 / 190.0 - 7.0 / 97.0) * 30.0 * (6.0 + 80.0 / 40.0) * 1e-6;
  EXPECT_NEAR(bp.shrinkage(100), want, 1e-18);
  EXPECT_EQ(bp.shrinkage(5.0), 0.0);
}

TEST(CreepStrain, RatioNonlinearAndTensionRules) {
  for (ConcreteCode c : kAllCodes) {
    bool en = c == ConcreteCode::Ec2 || c == ConcreteCode::Ec2Bhp1 || c == ConcreteCode::Ec2Bhp2;
    // The EN laws refer creep to the tangent modulus, 1.05 times the secant one, so their strain
    // is smaller by that factor.
    EXPECT_NEAR(law(c, 40).creep_strain_ratio(), en ? 1.0 / 1.05 : 1.0, 1e-15) << static_cast<int>(c);
    // A vanishing modulus must show as NaN, not as a plausible ratio.
    TimeDependentConcrete dead = law(c, 40);
    dead.km = 0.0;
    EXPECT_TRUE(std::isnan(dead.creep_strain_ratio())) << static_cast<int>(c);
  }

  TimeDependentConcrete l = law(ConcreteCode::Ec2, 40);
  double ec = 1.05 * 22000.0 * std::pow(4.8, 0.3);
  // Strain between two ages follows from the difference of two coefficients with the same loading
  // age, here from 100 to 400 days under a stress applied at 28.
  double dphi = l.creep_coefficient(400, 28) - l.creep_coefficient(100, 28);
  EXPECT_NEAR(l.creep_strain_tension_aware(100, 400, 28, 12.0), 12.0 * dphi / ec, 1e-15);

  // Tension: zero without tensile creep, same magnitude and sign otherwise.
  EXPECT_NEAR(l.creep_strain_tension_aware(100, 400, 28, -2.0), -2.0 * dphi / ec, 1e-15);
  // The same law object is altered step by step, so tensile creep stays off for the nonlinear
  // checks below; those use compression and are not affected.
  l.tensile_creep = false;
  EXPECT_EQ(l.creep_strain_tension_aware(100, 400, 28, -2.0), 0.0);

  // Nonlinear creep (EN 1992-1-1 3.1.4(4)) above 0.45 fc(t0) only.
  l.linear_creep = false;
  double fc = l.strength(28);
  double lin = 0.6 * fc * dphi / ec;
  // The stress ratio 0.6 exceeds the limit by 0.15, and exp(1.5 * 0.15) = exp(0.225) raises the
  // linear strain by about 25 %. At 0.3, on the next line, the strain stays linear.
  EXPECT_NEAR(l.creep_strain_tension_aware(100, 400, 28, 0.6 * fc), lin * std::exp(0.225), 1e-14);
  EXPECT_NEAR(l.creep_strain_tension_aware(100, 400, 28, 0.3 * fc), 0.3 * fc * dphi / ec, 1e-15);

  // B3 converts with its asymptotic modulus, the others with E(28).
  TimeDependentConcrete b3 = law(ConcreteCode::AciB3, 40);
  b3.w = 180;
  b3.c = 400;
  b3.ag = 1800;
  double db3 = b3.creep_coefficient(400, 28) - b3.creep_coefficient(100, 28);
  // 48.3 is the B3 mean strength, 40 + 8.3; dividing by modulus(28) instead would not give this
  // strain.
  EXPECT_NEAR(b3.creep_strain_tension_aware(100, 400, 28, 10.0), 10.0 * db3 / (4734.0 * std::sqrt(48.3)), 1e-15);
  TimeDependentConcrete ceb = law(ConcreteCode::Ceb90, 40);
  double dceb = ceb.creep_coefficient(400, 28) - ceb.creep_coefficient(100, 28);
  EXPECT_NEAR(ceb.creep_strain_tension_aware(100, 400, 28, 10.0), 10.0 * dceb / ceb.modulus(28), 1e-15);
}

TEST(RelaxationTime, InvertsTheLossLaw) {
  // L(t) = A exp(k mu) (t/1000)^(0.75(1 - mu)) 1e-5 sigma_pi, EN 1992-1-1 (3.28)-(3.30).
  const double ks[] = {6.7, 9.1, 8.0}, as[] = {43.12, 1.65, 7.92}, about[] = {0.24, 630.0, 11.6};
  const double mu = 1400.0 / 1860.0;
  for (std::size_t cls = 0; cls < 3; ++cls) {
    // The class index counts from 0, the 20 is the target stress loss, and nullopt means no time
    // horizon limits the answer.
    double t = vlx_model::creep::equivalent_time_relaxation(cls, std::nullopt, 1400, 1860, 20);
    EXPECT_NEAR(t, about[cls], 0.03 * about[cls]) << cls;
    // Puts the returned time back into the loss law and must recover the 20. This is the precise
    // check; the one above, to 3 %, only confirms the order of magnitude.
    double loss = as[cls] * std::exp(ks[cls] * mu) * std::pow(t / 1000.0, 0.75 * (1 - mu)) * 1e-5 * 1400;
    EXPECT_NEAR(loss, 20.0, 1e-9) << cls;
  }
  using vlx_model::creep::equivalent_time_relaxation;
  // Class index 1 loses only about 22 in 1000 hours at this stress, far from 500, so the horizon
  // itself is returned.
  EXPECT_EQ(equivalent_time_relaxation(1, 1000.0, 1400, 1860, 500), 1000.0);   // beyond the horizon
  EXPECT_EQ(equivalent_time_relaxation(1, -1.0, 1400, 1860, 500), 500000.0);  // non-positive horizon
  // A missing horizon is not treated like a non-positive one: an unreachable loss stops at 1e9
  // here but at 500000 in the line above.
  EXPECT_EQ(equivalent_time_relaxation(1, std::nullopt, 1400, 1860, 1e6), 1e9);
  EXPECT_EQ(equivalent_time_relaxation(1, std::nullopt, 1400, 1860, 0.0), 0.0);
  // An unstressed tendon has no loss to invert, so the horizon comes back instead of a division by
  // zero stress.
  EXPECT_EQ(equivalent_time_relaxation(1, 100.0, 0.0, 1860, 5.0), 100.0);
  // Three classes exist, 0 to 2; a larger index must panic rather than read past the coefficients.
  EXPECT_THROW(equivalent_time_relaxation(3, std::nullopt, 1400, 1860, 5.0), vlx_base::Panic);
}

TEST(Printed, ConcreteLawForm) {
  TimeDependentConcrete l = law(ConcreteCode::Ec2Bhp2, 40);
  l.rho_s = 0.015;
  l.w = 1e-5;
  // Pins the field order, the number format (40.0, but 1e-5 for small values) and the defaults
  // that other tests here rely on, so changing a default shows up in this string.
  EXPECT_EQ(vlx_model::creep::printed(l),
            "TimeDependentConcrete { code: Ec2Bhp2, fck: 40.0, cement: Normal, rh: 80.0, h0: 200.0, "
            "rm: 0.0, ts: 7.0, km: 1.0, rho_s: 0.015, n: 0.0, jb: 0.0, jp: 0.0, theta_max: 20.0, "
            "tpa: 0.0, w: 1e-5, c: 0.0, ag: 0.0, material: None, linear_creep: true, "
            "tensile_creep: true }");
  l.material = 7;
  l.cement = CementClass::Rapid;
  l.code = ConcreteCode::AciB3;
  l.tensile_creep = false;
  // Negative zero must keep its sign when printed.
  l.fck = -0.0;
  std::string s = vlx_model::creep::printed(l);
  EXPECT_NE(s.find("code: AciB3, fck: -0.0, cement: Rapid"), std::string::npos) << s;
  EXPECT_NE(s.find("material: Some(7), linear_creep: true, tensile_creep: false }"), std::string::npos) << s;
}
