// Cost of the transform algebra: composition, inverse and point application.
#include <benchmark/benchmark.h>

#include "cgmath/Affine3.h"

namespace {

using A = cgmath::Affine3<double>;

// The direction (0, 0.6, 0.8) has unit length, since 0.36 + 0.64 = 1, and the unequal scale
// factors keep the result from being a plain rotation.
A Sample(double s) {
  return A::RotationAbout({s, 2.0, -1.0}, {0.0, 0.6, 0.8}, 0.3 + s) * A::Scaling(1.5, 2.0, 0.5);
}

void BM_Compose(benchmark::State& state) {
  const A a = Sample(0.1);
  A b = Sample(0.2);
  for (auto _ : state) {
    // Each product feeds the next, so iterations form a dependent chain.
    b = a * b;
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_Compose);

void BM_Inverse(benchmark::State& state) {
  A a = Sample(0.3);
  for (auto _ : state) {
    // Makes the compiler assume the input may have changed, so the inverse cannot be hoisted out
    // of the loop.
    benchmark::DoNotOptimize(a);
    A inv = a.Inverse();
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_Inverse);

void BM_ApplyPoints(benchmark::State& state) {
  const A a = Sample(0.4);
  cgmath::Point3<double> p{1.0, 2.0, 3.0};
  for (auto _ : state) {
    p = a * p;
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ApplyPoints);

}  // namespace
