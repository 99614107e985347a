#pragma once
// The base of a table row in a parameterised test: GoogleTest prints the
// row by its name (the printer below is found through the base's namespace
// and, being constrained, is chosen over GoogleTest's own byte dump), so a
// failure says which case failed.
#include <concepts>
#include <ostream>

namespace testcases {

struct NamedCase {
  const char* name;
};

template <typename Row>
  requires std::derived_from<Row, NamedCase>
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.name;
}

}  // namespace testcases
