// SPDX-License-Identifier: MIT
// nettell: asks the host resolver about one host and prints the answer.
#include "console/console.h"
#include "run/run.h"

int main(int argc, char** argv) {
  ConsoleStart(ConsoleStandardOutput());
  int status = RunNettell(argc, argv);
  if (!ConsoleFinish() && status == ExitOk) status = ExitFailure;
  return status;
}
