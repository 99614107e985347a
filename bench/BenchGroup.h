#pragma once
// pavoke-bench runs one group of measurements, picked by its first argument.
// Each group registers itself from its own source file:
//   static BenchGroup group("store", &RunStoreBench);
#include <chrono>
#include <functional>
#include <map>
#include <string>

class BenchGroup {
 public:
  using Runner = int (*)(int argc, char** argv);
  BenchGroup(const std::string& name, Runner runner) { Registry()[name] = runner; }
  static std::map<std::string, Runner>& Registry() {
    static std::map<std::string, Runner> groups;
    return groups;
  }
};

// Milliseconds that one call of `work` takes.
inline double TimeMs(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs` timings: the least disturbed by the rest of the machine.
inline double BestOfMs(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const double ms = TimeMs(work);
    if (ms < best) best = ms;
  }
  return best;
}
