#include "scanfit_info/mame_list.h"

#include <expat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* attribute(const char** attributes, const char* name) {
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    if (std::strcmp(a[0], name) == 0) {
      return a[1];
    }
  }
  return nullptr;
}

bool says_yes(const char** attributes, const char* name) {
  const char* value = attribute(attributes, name);
  return value != nullptr && std::strcmp(value, "yes") == 0;
}

// A name a table row can hold: one field of printable bytes, no "#".
bool fits_a_table(const char* name) {
  const size_t len = std::strlen(name);
  if (len == 0 || len > 255) {
    return false;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (b <= ' ' || b == '#' || b == 0x7f) {
      return false;
    }
  }
  return true;
}

// A whole number above zero, the whole text.
bool read_size(const char* text, long* out) {
  if (text == nullptr) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v <= 0) {
    return false;
  }
  *out = v;
  return true;
}

bool read_refresh(const char* text, double* out) {
  if (text == nullptr) {
    return false;
  }
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || v <= 0.0) {
    return false;
  }
  *out = v;
  return true;
}

mame_list_reader* reader_of(void* user) { return static_cast<mame_list_reader*>(user); }

void on_start(void* user, const XML_Char* element, const XML_Char** attributes) {
  if (!reader_of(user)->root_seen(element)) {
    return;
  }
  if (std::strcmp(element, "machine") == 0) {
    reader_of(user)->machine_starts(attributes);
  } else if (std::strcmp(element, "display") == 0) {
    reader_of(user)->display_found(attributes);
  }
}

void on_end(void* user, const XML_Char* element) {
  if (std::strcmp(element, "machine") == 0) {
    reader_of(user)->machine_ends();
  }
}

}  // namespace

size_t format_list_row(const mame_game& game, bool rotate, char* out, size_t size) {
  const bool swap = rotate && game.vertical;
  const long width = swap ? game.height : game.width;
  const long height = swap ? game.width : game.height;
  const char* mark = game.vertical && !rotate ? "\t# vertical" : "";
  const int n = std::snprintf(out, size, "%s\t%ld\t%ld\t%.6f%s\n", game.name, width, height,
                              game.refresh, mark);
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

mame_list_reader::mame_list_reader(int (*game_found)(const mame_game&, void*), void* context)
    : xml_(XML_ParserCreate(nullptr)), game_found_(game_found), context_(context) {
  if (xml_ != nullptr) {
    auto* parser = static_cast<XML_Parser>(xml_);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start, on_end);
  }
}

mame_list_reader::~mame_list_reader() {
  if (xml_ != nullptr) {
    XML_ParserFree(static_cast<XML_Parser>(xml_));
  }
}

bool mame_list_reader::root_seen(const char* element) {
  if (root_) {
    return true;
  }
  root_ = true;
  if (std::strcmp(element, "mame") == 0) {
    return true;
  }
  // Another kind of XML: say so where it starts, not as an empty table.
  auto* parser = static_cast<XML_Parser>(xml_);
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason,
                "not a MAME machine list (<%.60s>, not <mame>)", element);
  not_a_list_ = true;
  XML_StopParser(parser, XML_FALSE);
  return false;
}

void mame_list_reader::machine_starts(const char** attributes) {
  const char* name = attribute(attributes, "name");
  in_machine_ = true;
  has_screen_ = false;
  written_ = false;
  is_game_ = name != nullptr && fits_a_table(name) && !says_yes(attributes, "isdevice") &&
             !says_yes(attributes, "isbios") && !says_yes(attributes, "ismechanical");
  if (is_game_) {
    std::memcpy(name_, name, std::strlen(name) + 1);
  }
  auto* parser = static_cast<XML_Parser>(xml_);
  if (has_pause_ && static_cast<long long>(XML_GetCurrentByteIndex(parser)) == pause_at_) {
    // The machine is noted already, so that going on after the pause
    // reads it as if there had been none.
    has_pause_ = false;
    at_boundary_ = true;
    boundary_line_ = XML_GetCurrentLineNumber(parser);
    XML_StopParser(parser, XML_TRUE);
  }
}

void mame_list_reader::machine_ends() {
  if (in_machine_ && !written_) {
    ++skipped_;
  }
  in_machine_ = false;
}

void mame_list_reader::display_found(const char** attributes) {
  const char* type = attribute(attributes, "type");
  if (!in_machine_ || has_screen_ || type == nullptr || std::strcmp(type, "raster") != 0) {
    return;
  }
  // The first raster display is the main screen, whatever follows.
  has_screen_ = true;
  mame_game game{name_, 0, 0, 0.0, false};
  if (!is_game_ || !read_size(attribute(attributes, "width"), &game.width) ||
      !read_size(attribute(attributes, "height"), &game.height) ||
      !read_refresh(attribute(attributes, "refresh"), &game.refresh)) {
    return;
  }
  const char* rotate = attribute(attributes, "rotate");
  game.vertical =
      rotate != nullptr && (std::strcmp(rotate, "90") == 0 || std::strcmp(rotate, "270") == 0);
  written_ = true;
  ++games_;
  const int result = game_found_(game, context_);
  if (result != 0) {
    stopped_ = result;
    XML_StopParser(static_cast<XML_Parser>(xml_), XML_FALSE);
  }
}

int mame_list_reader::parsed(int status) {
  auto* parser = static_cast<XML_Parser>(xml_);
  if (status == XML_STATUS_SUSPENDED) {
    return 0;  // at the boundary
  }
  if (status == XML_STATUS_OK) {
    return 0;
  }
  if (stopped_ != 0) {
    return stopped_;
  }
  if (not_a_list_) {
    return -1;
  }
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason, "%s",
                XML_ErrorString(XML_GetErrorCode(parser)));
  return -1;
}

int mame_list_reader::feed(const char* data, size_t size, bool last) {
  if (xml_ == nullptr) {
    fault_.line = 1;
    std::snprintf(fault_.reason, sizeof fault_.reason, "%s", std::strerror(ENOMEM));
    return -1;
  }
  auto* parser = static_cast<XML_Parser>(xml_);
  // Pieces beyond what an int can count go in parts.
  constexpr size_t max_piece = size_t{1} << 30;
  do {
    const size_t piece = size < max_piece ? size : max_piece;
    const bool final_piece = last && piece == size;
    const int result =
        parsed(XML_Parse(parser, data, static_cast<int>(piece), final_piece ? 1 : 0));
    if (result != 0 || at_boundary_) {
      return result;
    }
    data += piece;
    size -= piece;
  } while (size > 0);
  return 0;
}

int mame_list_reader::resume() {
  at_boundary_ = false;
  return parsed(XML_ResumeParser(static_cast<XML_Parser>(xml_)));
}
