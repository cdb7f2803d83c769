/*
 * Turns a timing and its command line into effects: each text is built in memory first, then
 * handed to the target's effect layer. Nothing is returned; failures land in the caller's list
 * under the path or object they concern.
 */
#include "output/mode_actions.h"

#include <cerrno>

#include "output/display_commands.h"
#include "output/saved_files.h"

namespace {

// Zero means success and adds nothing, so an effect's result can be passed straight in.
void note(int errnum, const char* object, failure_list* failures) {
  if (errnum != 0) {
    failures->add(object, errnum);
  }
}

}  // namespace

void save_outputs(int32_t mode, const CrtTiming& timing, const command_text& command,
                  const output_target& target, failure_list* failures) {
  saved_paths paths{};
  // Without paths nothing is attempted, not even the printed line.
  if (!saved_output_paths(mode, target.root, &paths)) {
    failures->add(target.root, ENAMETOOLONG);
    return;
  }
  effects& fx = *target.fx;
  // One buffer serves all three outputs, so each must be handed on before the next build.
  file_bytes bytes{};

  // The log line and the printed line are the same bytes.
  if (build_log_line(command, &bytes)) {
    note(fx.append_to_file(paths.log, bytes.data, bytes.size), paths.log, failures);
    note(fx.write_standard_output(bytes.data, bytes.size), "standard output", failures);
  } else {
    // The printed line is skipped too, though only the log is named.
    failures->add(paths.log, EOVERFLOW);
  }

  if (build_fragment(timing, &bytes)) {
    note(fx.replace_file(paths.fragment, bytes.data, bytes.size), paths.fragment, failures);
  } else {
    failures->add(paths.fragment, EOVERFLOW);
  }

  if (build_switch_script(command, &bytes)) {
    note(fx.replace_file(paths.script, bytes.data, bytes.size), paths.script, failures);
  } else {
    failures->add(paths.script, EOVERFLOW);
  }
}

void apply_directly(const CrtTiming& timing, const command_text& command,
                    const output_target& target, failure_list* failures) {
  command_text output2{};
  // Formatted before the start, so a command that does not fit means none of the three is run.
  if (!format_fbset_command(timing, &output2)) {
    failures->add(start_commands_object, EOVERFLOW);
    return;
  }
  const char* const commands[] = {command.text, mode_switch_command, output2.text};
  note(target.fx->start_commands(commands, 3), start_commands_object, failures);
}
