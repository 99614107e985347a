/*
 * Runs the benchmark group named by the first argument. An unknown or missing name prints the
 * registered groups and exits with status 2.
 */
#include <cstdio>
#include <string>

#include "bench/BenchGroup.h"

int main(int argc, char** argv) {
  auto& groups = BenchGroup::Registry();
  if (argc < 2 || groups.find(argv[1]) == groups.end()) {
    std::fprintf(stderr, "usage: pavoke-bench GROUP [options]\ngroups:");
    for (const auto& [name, runner] : groups) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  // The group receives the arguments after the program name, so its own name becomes argv[0].
  return groups[argv[1]](argc - 1, argv + 1);
}
