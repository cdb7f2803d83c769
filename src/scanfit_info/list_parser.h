#ifndef SCANFIT_SCANFIT_INFO_LIST_PARSER_H
#define SCANFIT_SCANFIT_INFO_LIST_PARSER_H

#include <expat.h>

/// A new expat parser that parses the bytes it is given when it is given
/// them. Later expat releases may put off parsing a long token until
/// enough bytes have come after it; the list's limits count the bytes the
/// parser holds, and must stop a list at the same places whichever
/// release the program is linked with. nullptr when out of memory.
inline XML_Parser new_list_parser() {
  XML_Parser parser = XML_ParserCreate(nullptr);
#ifdef SCANFIT_EXPAT_HAS_DEFERRAL
  if (parser != nullptr) {
    XML_SetReparseDeferralEnabled(parser, XML_FALSE);
  }
#endif
  return parser;
}

#endif
