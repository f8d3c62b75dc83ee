// SPDX-License-Identifier: MIT
// The unit tests' main: GoogleTest's own report, but one broken line can
// fail every row of every table of cases, so only the first few failed
// checks are shown in full and the rest are counted: a broken change reads
// in one screen. NETTELL_SHOW_ALL=1 shows every failed check.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kShownFailures = 5;

// GoogleTest's printer, handed every event but the failed checks past the
// first few, which it counts.
class BriefPrinter : public testing::TestEventListener {
 public:
  BriefPrinter(testing::TestEventListener* printer, int shown) : printer_(printer), shown_(shown) {}
  ~BriefPrinter() override { delete printer_; }
  BriefPrinter(const BriefPrinter&) = delete;
  BriefPrinter& operator=(const BriefPrinter&) = delete;

  void OnTestPartResult(const testing::TestPartResult& result) override {
    if (result.failed() && failures_++ >= shown_) return;
    printer_->OnTestPartResult(result);
  }
  void OnTestIterationEnd(const testing::UnitTest& unit_test, int iteration) override {
    if (failures_ > shown_) {
      std::printf("%d more failed checks, not shown (NETTELL_SHOW_ALL=1 shows them)\n",
                  failures_ - shown_);
    }
    printer_->OnTestIterationEnd(unit_test, iteration);
  }

  void OnTestProgramStart(const testing::UnitTest& u) override { printer_->OnTestProgramStart(u); }
  void OnTestIterationStart(const testing::UnitTest& u, int i) override {
    printer_->OnTestIterationStart(u, i);
  }
  void OnEnvironmentsSetUpStart(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsSetUpStart(u);
  }
  void OnEnvironmentsSetUpEnd(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsSetUpEnd(u);
  }
  void OnTestSuiteStart(const testing::TestSuite& s) override { printer_->OnTestSuiteStart(s); }
  void OnTestStart(const testing::TestInfo& t) override { printer_->OnTestStart(t); }
  void OnTestDisabled(const testing::TestInfo& t) override { printer_->OnTestDisabled(t); }
  void OnTestEnd(const testing::TestInfo& t) override { printer_->OnTestEnd(t); }
  void OnTestSuiteEnd(const testing::TestSuite& s) override { printer_->OnTestSuiteEnd(s); }
  void OnEnvironmentsTearDownStart(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsTearDownStart(u);
  }
  void OnEnvironmentsTearDownEnd(const testing::UnitTest& u) override {
    printer_->OnEnvironmentsTearDownEnd(u);
  }
  void OnTestProgramEnd(const testing::UnitTest& u) override { printer_->OnTestProgramEnd(u); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
  // The printer may still take a suite's start and end by their older names.
  void OnTestCaseStart(const testing::TestCase& c) override { printer_->OnTestCaseStart(c); }
  void OnTestCaseEnd(const testing::TestCase& c) override { printer_->OnTestCaseEnd(c); }
#endif

 private:
  testing::TestEventListener* printer_;
  int shown_;
  int failures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* show_all = std::getenv("NETTELL_SHOW_ALL");
  const bool brief = show_all == nullptr || *show_all == '\0' || *show_all == '0';
  // Only failing tests are named, unless the command line asks otherwise.
  if (brief) GTEST_FLAG_SET(brief, true);
  testing::InitGoogleTest(&argc, argv);
  testing::TestEventListeners& listeners = testing::UnitTest::GetInstance()->listeners();
  testing::TestEventListener* printer = listeners.default_result_printer();
  if (brief && printer != nullptr) {
    listeners.Append(new BriefPrinter(listeners.Release(printer), kShownFailures));
  }
  return RUN_ALL_TESTS();
}
