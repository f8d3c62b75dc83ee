// SPDX-License-Identifier: MIT
#include "test_support.h"

#include <stdio.h>

#include "run/run.h"

// Renders bytes as printable escapes for comparison, and runs the program in-process: the socket
// script is loaded first, then the console is captured around the call, and output, status and
// arguments are returned together.
std::string Visible(const std::string& bytes) {
  std::string shown;
  for (char byte : bytes) {
    // Where char is signed, 0xff would otherwise widen to a negative int and print as ffffffff.
    unsigned char c = static_cast<unsigned char>(byte);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\\') {
      shown += "\\\\";
    } else if (c < 0x20 || c >= 0x7f) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

CapturedRun RunNettellWith(const SocketScript& script, const std::vector<std::string>& arguments) {
  PlayScript(script);
  // The run may overwrite its arguments, so it gets copies of its own.
  std::vector<std::string> storage = arguments;
  storage.insert(storage.begin(), "nettell");
  std::vector<char*> argv;
  argv.reserve(storage.size() + 1);
  // These pointers reach into storage, which must not grow or be reallocated until the run is
  // over.
  for (auto& argument : storage) argv.push_back(&argument[0]);
  argv.push_back(nullptr);

  CapturedRun run;
  run.output = CaptureConsole(
      [&] { run.status = RunNettell(static_cast<int>(storage.size()), argv.data()); });
  // Skips the program name inserted above.
  run.arguments.assign(storage.begin() + 1, storage.end());
  return run;
}
