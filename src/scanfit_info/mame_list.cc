/*
 * Streams a machine list through expat and hands the caller one mame_game for each machine that
 * qualifies. feed() passes its pieces to parse_from(), which cuts them so that no token grows past
 * its limit, and expat calls the on_* functions, which reach the reader through the user pointer.
 * A start tag goes through the limits, then the root check, then the machine or display handling;
 * what machine_starts() stores is read by display_found() and closed by machine_ends(). Callbacks
 * have no result to give expat, so they set a flag and stop the parser, and parsed() turns that
 * flag into feed()'s result.
 */
#include "scanfit_info/mame_list.h"

#include <expat.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scanfit_info/list_parser.h"
#include "timing/refresh_limits.h"

namespace {

// The array holds name and value by turns and ends with a null name, hence the step of two. The
// value returned is the parser's own and lasts only for the callback.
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
  // 255 bytes and the terminator just fill name_, which machine_starts() relies on when it copies
  // without a check of its own.
  const size_t len = std::strlen(name);
  if (len == 0 || len > 255) {
    return false;
  }
  for (const char* c = name; *c != '\0'; ++c) {
    // Where char is signed, the bytes of a UTF-8 name above 0x7f are negative and would count as
    // blanks without this cast.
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
  // strtol sets errno on overflow but does not clear it on success, so an older error would make a
  // good number fail.
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v <= 0) {
    return false;
  }
  *out = v;
  return true;
}

// A number, the whole text.
bool read_refresh(const char* text, double* out) {
  if (text == nullptr) {
    return false;
  }
  char* end = nullptr;
  // Only the form is checked here: "59.9x" fails because the end is not reached, while a value out
  // of range is left to display_found().
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') {
    return false;
  }
  *out = v;
  return true;
}

mame_list_reader* reader_of(void* user) { return static_cast<mame_list_reader*>(user); }

void on_start(void* user, const XML_Char* element, const XML_Char** attributes) {
  mame_list_reader* reader = reader_of(user);
  // The order matters: the limits come first, and a list refused there never reaches the root
  // check. Expat may still make a few callbacks after it is told to stop, and these end here too.
  if (!reader->element_starts(element, attributes) || !reader->root_seen(element)) {
    return;
  }
  if (std::strcmp(element, "machine") == 0) {
    reader->machine_starts(attributes);
  } else if (std::strcmp(element, "display") == 0) {
    reader->display_found(attributes);
  }
}

void on_end(void* user, const XML_Char* element) {
  reader_of(user)->element_ends();
  if (std::strcmp(element, "machine") == 0) {
    reader_of(user)->machine_ends();
  }
}

// Everything before the root element that has no handler of its own.
void on_prolog(void* user, const XML_Char* data, int size) {
  (void)data;
  (void)size;
  reader_of(user)->prolog_event();
}

void on_entity(void* user, const XML_Char* name, int is_parameter, const XML_Char* value,
               int value_size, const XML_Char* base, const XML_Char* system_id,
               const XML_Char* public_id, const XML_Char* notation) {
  (void)name;
  (void)is_parameter;
  (void)value;
  (void)value_size;
  (void)base;
  (void)system_id;
  (void)public_id;
  (void)notation;
  reader_of(user)->entity_declared();
}

void on_attlist(void* user, const XML_Char* element, const XML_Char* name, const XML_Char* type,
                const XML_Char* value, int required) {
  (void)element;
  (void)name;
  (void)type;
  (void)required;
  reader_of(user)->default_declared(value);
}

}  // namespace

size_t format_list_row(const mame_game& game, bool rotate, char* out, size_t size) {
  // A vertical game of 288 by 224 is written as 224 and 288 with rotate; without it the row keeps
  // 288 and 224 and gets the mark instead.
  const bool swap = rotate && game.vertical;
  const long width = swap ? game.height : game.width;
  const long height = swap ? game.width : game.height;
  const char* mark = game.vertical && !rotate ? "\t# vertical" : "";
  const int n = std::snprintf(out, size, "%s\t%ld\t%ld\t%.6f%s\n", game.name, width, height,
                              game.refresh, mark);
  // snprintf returns the length it needed, so a result equal to size means the newline was lost to
  // the terminator; such a row counts as not fitting.
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

mame_list_reader::mame_list_reader(int (*game_found)(const mame_game&, void*), void* context)
    : xml_(new_list_parser()), game_found_(game_found), context_(context) {
  // A constructor has no result to return, so a parser that could not be made is left null, and
  // feed() reports it.
  if (xml_ != nullptr) {
    auto* parser = static_cast<XML_Parser>(xml_);
    // The parser keeps this address for its callbacks, so the reader must stay where it was built.
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, on_start, on_end);
    // Until <mame>, to hold the prolog to its length; expanding entities
    // as without it.
    XML_SetDefaultHandlerExpand(parser, on_prolog);
    XML_SetEntityDeclHandler(parser, on_entity);
    XML_SetAttlistDeclHandler(parser, on_attlist);
  }
}

mame_list_reader::~mame_list_reader() {
  if (xml_ != nullptr) {
    XML_ParserFree(static_cast<XML_Parser>(xml_));
  }
}

void mame_list_reader::refuse(const char* reason) {
  auto* parser = static_cast<XML_Parser>(xml_);
  // Taken before the stop, while the parser is still at the event at fault. XML_FALSE makes the
  // stop final: the running XML_Parse then returns an error, which parsed() sees.
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason, "%s", reason);
  refused_ = true;
  XML_StopParser(parser, XML_FALSE);
}

void mame_list_reader::refuse(const char* before, size_t limit, const char* after) {
  char reason[sizeof fault_.reason];
  std::snprintf(reason, sizeof reason, "%s%zu%s", before, limit, after);
  refuse(reason);
}

void mame_list_reader::prolog_event() {
  // The index is where the current event starts, so an event may begin at or below the limit and
  // end past it; root_seen() catches that case. An earlier refusal keeps its reason.
  if (!refused_ && XML_GetCurrentByteIndex(static_cast<XML_Parser>(xml_)) >
                       static_cast<long long>(list_max_prolog)) {
    refuse("more than ", list_max_prolog, " bytes before <mame>");
  }
}

void mame_list_reader::entity_declared() {
  // An entity can make a value longer than the tag that uses it, so from here on element_starts()
  // measures the values of all tags. Declarations have their own handler and bypass on_prolog(),
  // so the prolog's length is checked here as well.
  declares_entities_ = true;
  prolog_event();
}

void mame_list_reader::default_declared(const char* value) {
  // Expat adds a default value to tags that do not spell it out, so the length of such a tag says
  // nothing about it; it has to be held to the limit where it is declared. The value is null when
  // the attribute has no default.
  if (value != nullptr && std::strlen(value) > list_max_value) {
    refuse("a default attribute value longer than ", list_max_value, " bytes");
    return;
  }
  prolog_event();
}

// A name not met before: held, if it is short enough and there is room.
bool mame_list_reader::new_name(const char* name, size_t length, const char* too_long) {
  if (length > list_max_name) {
    refuse(too_long, list_max_name, " bytes");
    return false;
  }
  if (names_.add(name, length) < 0) {
    refuse("more than ", list_max_names, " distinct element and attribute names");
    return false;
  }
  return true;
}

bool mame_list_reader::element_starts(const char* element, const char** attributes) {
  if (refused_) {
    return false;
  }
  // The count goes up before the test, so 1024 open elements pass and the 1025th is refused.
  if (++depth_ > list_max_depth) {
    refuse("elements nested more than ", list_max_depth, " deep");
    return false;
  }
  const size_t length = std::strlen(element);
  // An overlong name is not looked up but goes straight to new_name(), which refuses it with the
  // right text.
  if ((length > list_max_name || !names_.has(element, length)) &&
      !new_name(element, length, "an element name longer than ")) {
    return false;
  }
  auto* parser = static_cast<XML_Parser>(xml_);
  // A value is no longer than the tag that holds it, unless entities of
  // the list's own make it longer.
  const bool long_values_possible =
      declares_entities_ || static_cast<size_t>(XML_GetCurrentByteCount(parser)) > list_max_value;
  unsigned count = 0;
  for (const char** a = attributes; a[0] != nullptr; a += 2) {
    if (++count > list_max_attributes) {
      refuse("more than ", list_max_attributes, " attributes on one element");
      return false;
    }
    // The slot comes from the address without its low four bits: 0x1230 gives 0x123, or 291, and
    // 291 % 64 is slot 35. Two names that share a slot just replace each other, which costs a
    // search but no correctness.
    seen_name& seen = seen_[(reinterpret_cast<uintptr_t>(a[0]) >> 4) % (sizeof seen_ / sizeof seen_[0])];
    // The same address is not proof enough, so the text is compared with the held copy too. An
    // empty slot has a null address, which matches no name, so its null copy is never compared.
    if (seen.given != a[0] || !name_set::same_name(seen.held, a[0])) {
      const size_t name_length = std::strlen(a[0]);
      if (!new_name(a[0], name_length, "an attribute name longer than ")) {
        return false;
      }
      const char* held = nullptr;
      // The name is in the set by now; this second call fetches the address of the set's copy.
      names_.add(a[0], name_length, &held);
      seen = seen_name{a[0], held};
    }
    if (long_values_possible && std::strlen(a[1]) > list_max_value) {
      refuse("an attribute value longer than ", list_max_value, " bytes");
      return false;
    }
  }
  return true;
}

bool mame_list_reader::root_seen(const char* element) {
  if (root_) {
    return true;
  }
  root_ = true;
  auto* parser = static_cast<XML_Parser>(xml_);
  // Left in place, the handler would get the text between later elements too, and prolog_event()
  // would refuse a good list once it ran past list_max_prolog.
  XML_SetDefaultHandlerExpand(parser, nullptr);
  // A comment that starts at byte 262000 and is 1000 bytes long passes prolog_event(), but the
  // root after it starts past 262144 and is refused here.
  if (XML_GetCurrentByteIndex(parser) > static_cast<long long>(list_max_prolog)) {
    refuse("more than ", list_max_prolog, " bytes before <mame>");
    return false;
  }
  if (std::strcmp(element, "mame") == 0) {
    return true;
  }
  // Another kind of XML: say so where it starts, not as an empty table.
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason,
                "not a MAME machine list (<%.60s>, not <mame>)", element);
  not_a_list_ = true;
  XML_StopParser(parser, XML_FALSE);
  return false;
}

void mame_list_reader::machine_starts(const char** attributes) {
  const char* name = attribute(attributes, "name");
  // Set for devices and nameless machines too, so that machine_ends() counts them as skipped.
  in_machine_ = true;
  has_screen_ = false;
  written_ = false;
  is_game_ = name != nullptr && !says_yes(attributes, "isdevice") &&
             !says_yes(attributes, "isbios") && !says_yes(attributes, "ismechanical");
  name_fits_ = is_game_ && fits_a_table(name);
  if (name_fits_) {
    std::memcpy(name_, name, std::strlen(name) + 1);
  } else if (is_game_) {
    // Kept short, for the reason the row is refused.
    std::snprintf(name_, sizeof name_, "%.40s", name);
  }
}

void mame_list_reader::machine_ends() {
  // A machine whose row was offered is already in games_, so no machine is counted twice.
  if (in_machine_ && !written_) {
    ++skipped_;
  }
  in_machine_ = false;
}

void mame_list_reader::display_found(const char** attributes) {
  const char* type = attribute(attributes, "type");
  // Once a raster display is seen, later ones are ignored, even when the first had no usable size.
  if (!in_machine_ || has_screen_ || type == nullptr || std::strcmp(type, "raster") != 0) {
    return;
  }
  // The first raster display is the main screen, whatever follows.
  has_screen_ = true;
  // The name points into name_, which the next machine overwrites; game_found must copy it to keep
  // it.
  mame_game game{name_, 0, 0, 0.0, false};
  if (!is_game_ || !read_size(attribute(attributes, "width"), &game.width) ||
      !read_size(attribute(attributes, "height"), &game.height) ||
      !read_refresh(attribute(attributes, "refresh"), &game.refresh)) {
    return;
  }
  // A game whose row no table could hold is refused where it is, never
  // left out: -t and the launcher hooks would refuse the whole table.
  if (!name_fits_) {
    char reason[sizeof fault_.reason];
    std::snprintf(reason, sizeof reason,
                  "a machine name no table holds (over 255 bytes, or a blank or \"#\"): %.40s",
                  name_);
    refuse(reason);
    return;
  }
  if (!refresh_in_bounds(game.refresh)) {
    char reason[sizeof fault_.reason];
    std::snprintf(reason, sizeof reason,
                  "machine %.40s: refresh %.20s Hz is outside %g-%g Hz, which no table holds",
                  name_, attribute(attributes, "refresh"), min_refresh_hz, max_refresh_hz);
    refuse(reason);
    return;
  }
  const char* rotate = attribute(attributes, "rotate");
  game.vertical =
      rotate != nullptr && (std::strcmp(rotate, "90") == 0 || std::strcmp(rotate, "270") == 0);
  // Set before the call, so the game counts as found whatever game_found returns.
  written_ = true;
  ++games_;
  const int result = game_found_(game, context_);
  // list_row_failed becomes a refusal with a line and a reason, and feed() returns -1; another
  // non-zero result is kept and returned as it is.
  if (result == list_row_failed) {
    char reason[sizeof fault_.reason];
    std::snprintf(reason, sizeof reason, "no room for the row of %.60s", name_);
    refuse(reason);
  } else if (result != 0) {
    stopped_ = result;
    XML_StopParser(static_cast<XML_Parser>(xml_), XML_FALSE);
  }
}

int mame_list_reader::parsed(int status) {
  auto* parser = static_cast<XML_Parser>(xml_);
  if (status == XML_STATUS_OK) {
    return 0;
  }
  // A stop from a callback also reaches this point as a parser error. The flags are tested first,
  // or expat's message about the abort would replace the real result or reason.
  if (stopped_ != 0) {
    return stopped_;
  }
  if (not_a_list_ || refused_) {
    return -1;
  }
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason, "%s",
                XML_ErrorString(XML_GetErrorCode(parser)));
  return -1;
}

int mame_list_reader::parse_from(const char* data, size_t size, bool last) {
  auto* parser = static_cast<XML_Parser>(xml_);
  // Each part reaches at most list_max_markup bytes from the start of what
  // the parser still holds: a token is whole by then, or it is longer and
  // refused there, wherever the pieces of the input end.
  do {
    // With 262000 bytes held, 144 more may go in. holds_too_much() has ended the run if the limit
    // was reached, so room is at least 1: the subtraction cannot wrap and the loop moves on.
    const size_t room = list_max_markup - static_cast<size_t>(held());
    const size_t part = size < room ? size : room;
    // Only the part that ends the last piece is final; sooner, expat would take the list as cut
    // short. An empty last piece still makes one pass, which lets expat report a truncated list.
    const bool final_part = last && part == size;
    const int status = XML_Parse(parser, data, static_cast<int>(part), final_part ? 1 : 0);
    fed_ += static_cast<long long>(part);
    data += part;
    size -= part;
    const int result = parsed(status);
    if (result != 0) {
      return result;
    }
    if (holds_too_much()) {
      return -1;
    }
  } while (size > 0);
  return 0;
}

long long mame_list_reader::held() {
  // Between calls the parser says -1 when it has moved its buffer, or put
  // off parsing the bytes just given until more come: then it has parsed
  // nothing since it last said where its token starts, and that holds.
  const long long at = XML_GetCurrentByteIndex(static_cast<XML_Parser>(xml_));
  // With 10000 bytes fed and a token that starts at 9400, 600 are held.
  if (at >= 0) {
    token_start_ = at;
  }
  return fed_ - token_start_;
}

bool mame_list_reader::holds_too_much() {
  auto* parser = static_cast<XML_Parser>(xml_);
  // A token still unfinished at exactly the limit is refused, since parse_from() would have no
  // room left to feed it.
  if (held() < static_cast<long long>(list_max_markup)) {
    return false;
  }
  // Where the token starts.
  fault_.line = XML_GetCurrentLineNumber(parser);
  std::snprintf(fault_.reason, sizeof fault_.reason,
                "a tag, comment or reference longer than %zu bytes", list_max_markup);
  refused_ = true;
  return true;
}

int mame_list_reader::feed(const char* data, size_t size, bool last) {
  if (xml_ == nullptr) {
    fault_.line = 1;
    std::snprintf(fault_.reason, sizeof fault_.reason, "%s", std::strerror(ENOMEM));
    return -1;
  }
  // A refusal is lasting: later pieces are not parsed, and fault() keeps the first reason.
  if (refused_) {
    return -1;
  }
  return parse_from(data, size, last);
}
