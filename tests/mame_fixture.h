#ifndef SCANFIT_TESTS_MAME_FIXTURE_H
#define SCANFIT_TESTS_MAME_FIXTURE_H

#include <fstream>
#include <sstream>
#include <string>

/// The small list in MAME's own format, tests/data/mame_list.xml.
inline std::string mame_fixture() {
  std::ifstream in(SCANFIT_TEST_DATA "/mame_list.xml");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Its games' rows, worked out by hand from it: mslug as listed; pacman
/// (rotate 90) and twin's first raster screen (rotate 270, after its LCD)
/// kept as listed and marked; the BIOS set, the device, the mechanical
/// machine, the vector game, the screen without a size and the machine
/// without a display skipped.
constexpr char mame_fixture_rows[] =
    "mslug\t320\t224\t59.185606\n"
    "pacman\t288\t224\t60.606061\t# vertical\n"
    "twin\t256\t240\t57.500000\t# vertical\n";

#endif
